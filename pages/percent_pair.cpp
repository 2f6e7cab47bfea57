/*
 * Keeps a slider and a number box on the same value. The last agreed number is in value_, and a
 * change from either control is compared with it, stored, and only then shown in the other. The
 * notification this causes finds an equal value and goes no further, which prevents a loop and a
 * false dirty mark.
 */
#include "pages/percent_pair.h"

#include <algorithm>

namespace vx {

void SettingsPage::PercentPair::Init() {
  value_ = 0;
  page_.SendItem(slider_, TBM_SETRANGE, TRUE, MAKELPARAM(0, 100));
  page_.SendItem(slider_, TBM_SETPAGESIZE, 0, 10);
  page_.SendItem(slider_, TBM_SETTICFREQ, 10, 0);
  page_.SendItem(box_, EM_LIMITTEXT, kTypedDigits);
}

void SettingsPage::PercentPair::Show(LONG value) {
  value_ = value;
  page_.SendItem(slider_, TBM_SETPOS, TRUE, value_);
  page_.SetItemNumber(box_, value_);
}

// Makes the slider the final word: value_ follows it, whatever the box shows.
LONG SettingsPage::PercentPair::TakeSliderPosition() {
  value_ = static_cast<LONG>(page_.SendItem(slider_, TBM_GETPOS));
  return value_;
}

void SettingsPage::PercentPair::Enable(bool enable) const {
  page_.EnableItem(slider_, enable);
  page_.EnableItem(box_, enable);
}

bool SettingsPage::PercentPair::OnHScroll(WPARAM wParam, HWND slider) {
  if (GetDlgCtrlID(slider) != slider_) return false;
  const WORD code = LOWORD(wParam);
  LONG position = 0;
  // Only the two thumb codes carry the position in the high word; for the others, such as arrow
  // keys, the slider has to be asked.
  if (code == TB_THUMBPOSITION || code == TB_THUMBTRACK) {
    position = std::min<LONG>(HIWORD(wParam), 100);
  } else {
    position = std::clamp<LONG>(static_cast<LONG>(page_.SendItem(slider_, TBM_GETPOS)), 0, 100);
  }
  // Releasing the thumb where the drag already left it changes nothing.
  if (position == value_) return true;
  value_ = position;
  page_.SetItemNumber(box_, position);
  page_.MarkDirty();
  return true;
}

bool SettingsPage::PercentPair::OnCommand(int id, UINT code) {
  if (id != box_) return false;
  if (code == EN_KILLFOCUS) {
    page_.SetItemNumber(box_, value_);  // shows a limited value as limited
    return true;
  }
  if (code != EN_CHANGE) return false;
  const LONG typed = page_.ReadPercent(box_);
  // With value_ at 50, typing 75 stores 75, moves the slider and marks the page. TBM_SETPOS sends
  // no scroll message back.
  if (typed != value_) {
    value_ = typed;
    page_.SendItem(slider_, TBM_SETPOS, TRUE, typed);
    page_.MarkDirty();
  }
  return true;
}

}  // namespace vx
