#include "ppm/ppm_page_dialog.h"

#include <iterator>

namespace vx {

namespace {

// In the terminal a dialog unit is a quarter of a column and an eighth of a row, so the check
// box's 144 units hold its 32 characters with its box.
const DialogItemTemplate kPpmItems[] = {
    {WC_BUTTONW, u"Plain samples (decimal text, P3)", IDC_PPM_PLAIN,
     BS_AUTOCHECKBOX | WS_TABSTOP | WS_GROUP, 0, 8, 10, 144, 10},
};

const DialogTemplate kPpmDialog = {
    WS_CHILD | DS_SETFONT, 0, nullptr, 0, 0, 224, 30, u"MS Sans Serif", 8, kPpmItems,
    std::size(kPpmItems)};

}  // namespace

const DialogTemplate* FindPpmPageDialog(UINT id) {
  return id == IDD_PPMPROP ? &kPpmDialog : nullptr;
}

}  // namespace vx
