#include "tiff/pages/tiff_page_dialog.h"

namespace vx {

namespace {

constexpr DWORD kNumber = ES_NUMBER | ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP;
constexpr DWORD kSlider = TBS_AUTOTICKS | WS_TABSTOP;
constexpr DWORD kCheck = BS_AUTOCHECKBOX | WS_TABSTOP;
constexpr DWORD kList = CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP;

// Laid out so that every text fits its rectangle in the terminal (a dialog unit is a quarter
// of a column and an eighth of a row there): the labels are wider than their words.
const DialogItemTemplate kTiffItems[] = {
    {WC_STATICW, u"Compression:", -1, 0, 0, 8, 10, 52, 9},
    {WC_COMBOBOXW, nullptr, IDC_TIFF_COMPRESSION, kList, 0, 64, 8, 80, 80},
    {WC_BUTTONW, u"Horizontal predictor", IDC_TIFF_PREDICTOR, kCheck | WS_GROUP, 0, 8, 26, 100, 10},
    {WC_STATICW, u"JPEG quality:", -1, 0, 0, 8, 44, 56, 9},
    {WC_EDITW, nullptr, IDC_TIFF_QUALITY, kNumber, 0, 68, 42, 24, 12},
    {WC_STATICW, u"%", -1, 0, 0, 96, 44, 8, 9},
    {TRACKBAR_CLASSW, u"Slider1", IDC_TIFF_QUALITY_SLIDER, kSlider, WS_EX_CLIENTEDGE, 108, 41, 108,
     15},
};

const DialogTemplate kTiffDialog = {WS_CHILD | DS_SETFONT,
                                    0,
                                    nullptr,
                                    0,
                                    0,
                                    224,
                                    62,
                                    u"MS Sans Serif",
                                    8,
                                    kTiffItems,
                                    sizeof(kTiffItems) / sizeof(kTiffItems[0])};

}  // namespace

const DialogTemplate* FindTiffPageDialog(UINT id) {
  return id == IDD_TIFFPROP ? &kTiffDialog : nullptr;
}

}  // namespace vx
