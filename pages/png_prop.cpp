/*
 * Shows one PNG exporter's compression level and interlacing in a slider and a check box, and
 * writes both back on Apply. InitDialog gives the slider its range before RefreshControls loads
 * the first matching object, since a position set earlier would be limited to the slider's old
 * range. User input only marks the page dirty; PutToObjects reads the controls later and gives the
 * same two values to each matching object.
 */
#include "pages/png_prop.h"

#include "pages/page_ids.h"
#include "vximgio/vximgio.h"

namespace vx {

PngProp::PngProp()
    : SettingsPage(PageResources{IDD_PNGPROP, IDS_TITLE_PNGPROP, IDS_HELPFILE_PNGPROP,
                                 IDS_DOCSTRING_PNGPROP}) {}

void PngProp::InitDialog() {
  // "Worst" (0) at the left to "Best" (9) at the right.
  SendItem(IDC_COMPRESSION, TBM_SETRANGE, TRUE, MAKELPARAM(0, 9));
  SendItem(IDC_COMPRESSION, TBM_SETPAGESIZE, 0, 1);
  SendItem(IDC_COMPRESSION, TBM_SETTICFREQ, 1, 0);
  // The controls are about to be loaded afresh from the object, so a new dialog starts with no
  // unapplied changes.
  ClearDirty();
  RefreshControls();
}

void PngProp::RefreshControls() {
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
}

bool PngProp::OnCommand(int id, UINT code) {
  if (id == IDC_INTERLACED && code == BN_CLICKED) {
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
