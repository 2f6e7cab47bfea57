#include "webgif/pages/webp_page_dialog.h"

namespace vx {

namespace {

constexpr DWORD kNumber = ES_NUMBER | ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP;
constexpr DWORD kSlider = TBS_AUTOTICKS | WS_TABSTOP;
constexpr DWORD kCheck = BS_AUTOCHECKBOX | WS_TABSTOP;
constexpr DWORD kList = CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP;

// Laid out so that every text fits its rectangle in the terminal (a dialog unit is a quarter
// of a column and an eighth of a row there): the labels are wider than their words.
const DialogItemTemplate kWebpItems[] = {
    {WC_STATICW, u"Quality:", -1, 0, 0, 8, 11, 36, 9},
    {WC_EDITW, nullptr, IDC_WEBP_QUALITY, kNumber, 0, 48, 9, 24, 12},
    {WC_STATICW, u"%", -1, 0, 0, 76, 11, 8, 9},
    {TRACKBAR_CLASSW, u"Slider1", IDC_WEBP_QUALITY_SLIDER, kSlider, WS_EX_CLIENTEDGE, 88, 8, 128,
     15},
    {WC_BUTTONW, u"Lossless", IDC_WEBP_LOSSLESS, kCheck | WS_GROUP, 0, 8, 30, 64, 10},
    {WC_STATICW, u"Method:", -1, 0, 0, 8, 50, 36, 9},
    {WC_COMBOBOXW, nullptr, IDC_WEBP_METHOD, kList, 0, 48, 48, 96, 80},
};

const DialogTemplate kWebpDialog = {WS_CHILD | DS_SETFONT,
                                    0,
                                    nullptr,
                                    0,
                                    0,
                                    224,
                                    68,
                                    u"MS Sans Serif",
                                    8,
                                    kWebpItems,
                                    sizeof(kWebpItems) / sizeof(kWebpItems[0])};

}  // namespace

const DialogTemplate* FindWebpPageDialog(UINT id) {
  return id == IDD_WEBPPROP ? &kWebpDialog : nullptr;
}

}  // namespace vx
