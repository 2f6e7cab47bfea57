#include "pages/png_prop.h"

#include "pages/page_ids.h"
#include "vximgio/vximgio.h"

namespace vx {

namespace {

// In the order of the values of tagVXT_PNG_COLOR and tagVXT_PNG_FILTER, which are the list
// positions.
constexpr const char16_t* kColorLabels[] = {u"Automatic", u"Gray", u"Gray + alpha",
                                            u"RGB",       u"RGBA", u"Palette"};
constexpr const char16_t* kFilterLabels[] = {u"Adaptive", u"None",    u"Sub",
                                             u"Up",       u"Average", u"Paeth"};

}  // namespace

PngProp::PngProp()
    : SettingsPage(PageResources{IDD_PNGPROP, IDS_TITLE_PNGPROP, IDS_HELPFILE_PNGPROP,
                                 IDS_DOCSTRING_PNGPROP}) {}

void PngProp::InitDialog() {
  // "Worst" (0) at the left to "Best" (9) at the right.
  SendItem(IDC_COMPRESSION, TBM_SETRANGE, TRUE, MAKELPARAM(0, 9));
  SendItem(IDC_COMPRESSION, TBM_SETPAGESIZE, 0, 1);
  SendItem(IDC_COMPRESSION, TBM_SETTICFREQ, 1, 0);
  for (const char16_t* label : kColorLabels)
    SendItem(IDC_COLOR_TYPE, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(label));
  for (const char16_t* label : kFilterLabels)
    SendItem(IDC_ROW_FILTER, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(label));
  ClearDirty();
  RefreshControls();
}

void PngProp::RefreshControls() {
  RefreshChoices();
  const auto settings = FirstObjectWith<IPngExportCtrl>(IID_IPngExportCtrl);
  if (!settings) return;
  LONG level = 0;
  LONG interlaced = 0;
  settings->get_CompressionLevel(&level);
  settings->get_Interlaced(&interlaced);
  // The slider keeps a stored level beyond its range at its end.
  SendItem(IDC_COMPRESSION, TBM_SETPOS, TRUE, static_cast<LPARAM>(level));
  SetChecked(IDC_INTERLACED, interlaced != 0);
}

void PngProp::PutToObjects() {
  const auto level = static_cast<LONG>(SendItem(IDC_COMPRESSION, TBM_GETPOS));
  const LONG interlaced = IsChecked(IDC_INTERLACED) ? 1 : 0;
  ForEachObjectWith<IPngExportCtrl>(IID_IPngExportCtrl, [&](IPngExportCtrl* settings) {
    settings->put_CompressionLevel(level);
    settings->put_Interlaced(interlaced);
  });
  PutChoices();
}

// An exporter without the second settings interface leaves the two lists empty and disabled.
void PngProp::RefreshChoices() {
  const auto settings = FirstObjectWith<IPngExportCtrl2>(IID_IPngExportCtrl2);
  EnableItem(IDC_COLOR_TYPE, static_cast<bool>(settings));
  EnableItem(IDC_ROW_FILTER, static_cast<bool>(settings));
  tagVXT_PNG_COLOR color = VXT_PNG_COLOR_RGBA;
  tagVXT_PNG_FILTER filter = VXT_PNG_FILTER_ADAPTIVE;
  if (settings) {
    settings->get_ColorType(&color);
    settings->get_Filter(&filter);
  }
  SendItem(IDC_COLOR_TYPE, CB_SETCURSEL, settings ? static_cast<WPARAM>(color) : WPARAM(-1));
  SendItem(IDC_ROW_FILTER, CB_SETCURSEL, settings ? static_cast<WPARAM>(filter) : WPARAM(-1));
}

// Only a value that differs from an exporter's own is put, so that settings the user left as
// they were stay unchanged and unwritten.
void PngProp::PutChoices() {
  const auto color = static_cast<LRESULT>(SendItem(IDC_COLOR_TYPE, CB_GETCURSEL));
  const auto filter = static_cast<LRESULT>(SendItem(IDC_ROW_FILTER, CB_GETCURSEL));
  ForEachObjectWith<IPngExportCtrl2>(IID_IPngExportCtrl2, [&](IPngExportCtrl2* settings) {
    tagVXT_PNG_COLOR oldColor = VXT_PNG_COLOR_RGBA;
    tagVXT_PNG_FILTER oldFilter = VXT_PNG_FILTER_ADAPTIVE;
    settings->get_ColorType(&oldColor);
    settings->get_Filter(&oldFilter);
    if (color >= 0 && color != oldColor)
      settings->put_ColorType(static_cast<tagVXT_PNG_COLOR>(color));
    if (filter >= 0 && filter != oldFilter)
      settings->put_Filter(static_cast<tagVXT_PNG_FILTER>(filter));
  });
}

bool PngProp::OnCommand(int id, UINT code) {
  if ((id == IDC_INTERLACED && code == BN_CLICKED) ||
      ((id == IDC_COLOR_TYPE || id == IDC_ROW_FILTER) && code == CBN_SELCHANGE)) {
    MarkDirty();
    return true;
  }
  return false;
}

bool PngProp::OnHScroll(WPARAM, HWND) {
  MarkDirty();
  return true;
}

}  // namespace vx
