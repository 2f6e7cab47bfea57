/*
 * Shows an exporter's JPEG settings and writes them back. RefreshControls fills the controls from
 * the first object with IJpegExportCtrl, user actions arrive through OnCommand and OnHScroll and
 * mark the page dirty, and PutToObjects sends the state of the controls to the objects. Quality is
 * left to a PercentPair; smoothing keeps its factor and its on/off state in two fields, so
 * switching it off does not lose the number.
 */
#include "pages/jpeg_prop.h"

#include "pages/page_ids.h"
#include "vximgio/vximgio.h"

namespace vx {

JpegProp::JpegProp()
    : SettingsPage(PageResources{IDD_JPEGPROP, IDS_TITLE_JPEGPROP, IDS_HELPFILE_JPEGPROP,
                                 IDS_DOCSTRING_JPEGPROP}),
      quality_(*this, IDC_QUALITY_SLIDER, IDC_QUALITY) {}

void JpegProp::InitDialog() {
  // The slider needs its range before RefreshControls sets a position in it.
  quality_.Init();
  smoothing_ = 0;
  smoothingEnabled_ = 0;
  SendItem(IDC_SMOOTHING_FACTOR, EM_LIMITTEXT, kTypedDigits);
  EnableItem(IDC_SMOOTHING_FACTOR, false);
  ClearDirty();
  RefreshControls();
  // Filling the controls is not an edit by the user, so any mark it caused is dropped.
  ClearDirty();
  // Has to follow RefreshControls, which loads smoothing_. The objects hold no separate switch: a
  // factor of 30 checks the box and enables the edit field, and 0 leaves both off.
  smoothingEnabled_ = smoothing_ > 0 ? 1 : 0;
  SetChecked(IDC_SMOOTHING, smoothing_ >= 1);
  if (smoothingEnabled_ != 0) EnableItem(IDC_SMOOTHING_FACTOR, true);
}

// Leaves the smoothing check box and smoothingEnabled_ alone; InitDialog derives them afterwards.
// Without a suitable object the controls stay as they are.
void JpegProp::RefreshControls() {
  const auto settings = FirstObjectWith<IJpegExportCtrl>(IID_IJpegExportCtrl);
  if (!settings) return;
  BYTE quality = 0;
  LONG baseline = 0, grayscale = 0, optimize = 0, progressive = 0, smoothing = 0;
  tagVXT_JPEG_DCT method = VXT_DCT_ISLOW;
  settings->get_Quality(&quality);
  settings->get_Baseline(&baseline);
  settings->get_DCTMethod(&method);
  settings->get_Grayscale(&grayscale);
  settings->get_Optimize(&optimize);
  settings->get_Progressive(&progressive);
  settings->get_SmoothingFactor(&smoothing);
  // Each field is stored before its box's text is set, so the change notification that the
  // text sends finds the value already there and marks nothing.
  quality_.Show(quality);
  SetChecked(IDC_BASELINE, baseline != 0);
  SetChecked(IDC_GRAYSCALE, grayscale != 0);
  SetChecked(IDC_PROGRESSIVE, progressive != 0);
  SetChecked(IDC_OPTIMIZED, optimize != 0);
  smoothing_ = smoothing;
  SetItemNumber(IDC_SMOOTHING_FACTOR, smoothing_);
  // Setting a radio button from code does not clear its neighbours, so all three are cleared
  // before one is set.
  SetChecked(IDC_DCT_ISLOW, false);
  SetChecked(IDC_DCT_IFAST, false);
  SetChecked(IDC_DCT_FLOAT, false);
  if (method == VXT_DCT_IFAST) {
    SetChecked(IDC_DCT_IFAST, true);
  } else if (method == VXT_DCT_FLOAT) {
    SetChecked(IDC_DCT_FLOAT, true);
  } else {
    // Also taken for a method value that the page does not know, so one button is always set.
    SetChecked(IDC_DCT_ISLOW, true);
  }
}

void JpegProp::PutToObjects() {
  // The slider's range is 0 to 100, so the mask and the cast keep the value intact.
  const auto quality = static_cast<BYTE>(quality_.TakeSliderPosition() & 0xFF);
  const LONG baseline = IsChecked(IDC_BASELINE) ? 1 : 0;
  const LONG grayscale = IsChecked(IDC_GRAYSCALE) ? 1 : 0;
  const LONG optimize = IsChecked(IDC_OPTIMIZED) ? 1 : 0;
  const LONG progressive = IsChecked(IDC_PROGRESSIVE) ? 1 : 0;
  tagVXT_JPEG_DCT method = VXT_DCT_ISLOW;
  if (IsChecked(IDC_DCT_FLOAT)) {
    method = VXT_DCT_FLOAT;
  } else if (IsChecked(IDC_DCT_IFAST)) {
    method = VXT_DCT_IFAST;
  }
  // Off is written as factor 0, while smoothing_ keeps, say, 30 for when the box is checked again.
  const LONG smoothing = smoothingEnabled_ != 0 ? smoothing_ : 0;
  ForEachObjectWith<IJpegExportCtrl>(IID_IJpegExportCtrl, [&](IJpegExportCtrl* settings) {
    settings->put_Quality(quality);
    settings->put_Baseline(baseline);
    settings->put_DCTMethod(method);
    settings->put_Grayscale(grayscale);
    settings->put_Optimize(optimize);
    settings->put_Progressive(progressive);
    settings->put_SmoothingFactor(smoothing);
  });
}

bool JpegProp::OnCommand(int id, UINT code) {
  if (quality_.OnCommand(id, code)) return true;
  if (id == IDC_SMOOTHING_FACTOR && code == EN_CHANGE) {
    OnSmoothingChanged();
    return true;
  }
  if (id == IDC_SMOOTHING_FACTOR && code == EN_KILLFOCUS) {
    // Puts the stored number back into the box, replacing text that was read as a different value.
    SetItemNumber(IDC_SMOOTHING_FACTOR, smoothing_);
    return true;
  }
  if (code != BN_CLICKED || id == IDC_QUALITY || id == IDC_SMOOTHING_FACTOR) return false;
  if (id == IDC_SMOOTHING) {
    OnSmoothingClicked();
  } else if (id >= IDC_BASELINE && id <= IDC_DCT_FLOAT) {
    MarkDirty();
  }
  return true;
}

bool JpegProp::OnHScroll(WPARAM wParam, HWND slider) { return quality_.OnHScroll(wParam, slider); }

void JpegProp::OnSmoothingChanged() {
  const LONG value = ReadPercent(IDC_SMOOTHING_FACTOR);
  // Ends the echo of SetItemNumber, whose change notification brings back the number already
  // stored.
  if (value == smoothing_) return;
  smoothing_ = value;
  MarkDirty();
}

void JpegProp::OnSmoothingClicked() {
  smoothingEnabled_ = IsChecked(IDC_SMOOTHING) ? 1 : 0;
  if (smoothingEnabled_ != 0) {
    EnableItem(IDC_SMOOTHING_FACTOR, true);
    SetItemNumber(IDC_SMOOTHING_FACTOR, smoothing_);
  } else {
    EnableItem(IDC_SMOOTHING_FACTOR, false);
  }
  // Either direction changes what PutToObjects writes, the factor or 0, even when the number stays
  // the same.
  MarkDirty();
}

}  // namespace vx
