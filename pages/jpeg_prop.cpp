#include "pages/jpeg_prop.h"

#include <algorithm>

#include "pages/page_ids.h"
#include "vximgio/vximgio.h"

namespace vx {

namespace {

constexpr int kTypedDigits = 3;

LONG ParseSignedDecimal(const char16_t* text) {
  const char16_t* p = text;
  while (*p == u' ' || *p == u'\t') ++p;
  bool negative = false;
  if (*p == u'-' || *p == u'+') negative = *p++ == u'-';
  LONG value = 0;
  for (; *p >= u'0' && *p <= u'9'; ++p) value = value * 10 + (*p - u'0');
  return negative ? -value : value;
}

}  // namespace

JpegProp::JpegProp()
    : SettingsPage(PageResources{IDD_JPEGPROP, IDS_TITLE_JPEGPROP, IDS_HELPFILE_JPEGPROP,
                                 IDS_DOCSTRING_JPEGPROP}) {}

void JpegProp::InitDialog() {
  quality_ = 0;
  smoothing_ = 0;
  smoothingEnabled_ = 0;
  SendItem(IDC_QUALITY_SLIDER, TBM_SETRANGE, TRUE, MAKELPARAM(0, 100));
  SendItem(IDC_QUALITY_SLIDER, TBM_SETPAGESIZE, 0, 10);
  SendItem(IDC_QUALITY_SLIDER, TBM_SETTICFREQ, 10, 0);
  SendItem(IDC_QUALITY, EM_LIMITTEXT, kTypedDigits);
  SendItem(IDC_SMOOTHING_FACTOR, EM_LIMITTEXT, kTypedDigits);
  EnableItem(IDC_SMOOTHING_FACTOR, false);
  ClearDirty();
  RefreshControls();
  ClearDirty();
  smoothingEnabled_ = smoothing_ > 0 ? 1 : 0;
  SetChecked(IDC_SMOOTHING, smoothing_ >= 1);
  if (smoothingEnabled_ != 0) EnableItem(IDC_SMOOTHING_FACTOR, true);
}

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
  quality_ = quality;
  SendItem(IDC_QUALITY_SLIDER, TBM_SETPOS, TRUE, quality_);
  SetItemNumber(IDC_QUALITY, quality_);
  SetChecked(IDC_BASELINE, baseline != 0);
  SetChecked(IDC_GRAYSCALE, grayscale != 0);
  SetChecked(IDC_PROGRESSIVE, progressive != 0);
  SetChecked(IDC_OPTIMIZED, optimize != 0);
  smoothing_ = smoothing;
  SetItemNumber(IDC_SMOOTHING_FACTOR, smoothing_);
  SetChecked(IDC_DCT_ISLOW, false);
  SetChecked(IDC_DCT_IFAST, false);
  SetChecked(IDC_DCT_FLOAT, false);
  if (method == VXT_DCT_IFAST) {
    SetChecked(IDC_DCT_IFAST, true);
  } else if (method == VXT_DCT_FLOAT) {
    SetChecked(IDC_DCT_FLOAT, true);
  } else {
    SetChecked(IDC_DCT_ISLOW, true);
  }
}

void JpegProp::PutToObjects() {
  quality_ = static_cast<LONG>(SendItem(IDC_QUALITY_SLIDER, TBM_GETPOS));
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
  const LONG smoothing = smoothingEnabled_ != 0 ? smoothing_ : 0;
  const auto quality = static_cast<BYTE>(quality_ & 0xFF);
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
  if (id == IDC_QUALITY && code == EN_CHANGE) {
    OnQualityChanged();
    return true;
  }
  if (id == IDC_QUALITY && code == EN_KILLFOCUS) {
    SetItemNumber(IDC_QUALITY, quality_);  // shows a limited value as limited
    return true;
  }
  if (id == IDC_SMOOTHING_FACTOR && code == EN_CHANGE) {
    OnSmoothingChanged();
    return true;
  }
  if (id == IDC_SMOOTHING_FACTOR && code == EN_KILLFOCUS) {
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

bool JpegProp::OnHScroll(WPARAM wParam, HWND slider) {
  if (GetDlgCtrlID(slider) != IDC_QUALITY_SLIDER) return false;
  const WORD code = LOWORD(wParam);
  LONG position = 0;
  if (code == TB_THUMBPOSITION || code == TB_THUMBTRACK) {
    position = std::min<LONG>(HIWORD(wParam), 100);
  } else {
    position =
        std::clamp<LONG>(static_cast<LONG>(SendItem(IDC_QUALITY_SLIDER, TBM_GETPOS)), 0, 100);
  }
  if (position == quality_) return true;
  quality_ = position;
  SetItemNumber(IDC_QUALITY, position);
  MarkDirty();
  return true;
}

void JpegProp::OnQualityChanged() {
  const LONG value = ReadPercent(IDC_QUALITY);
  if (value == quality_) return;
  quality_ = value;
  SendItem(IDC_QUALITY_SLIDER, TBM_SETPOS, TRUE, value);
  MarkDirty();
}

void JpegProp::OnSmoothingChanged() {
  const LONG value = ReadPercent(IDC_SMOOTHING_FACTOR);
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
  MarkDirty();
}

LONG JpegProp::ReadPercent(int id) const {
  char16_t text[kTypedDigits + 1] = {};
  SendItem(id, WM_GETTEXT, kTypedDigits + 1, reinterpret_cast<LPARAM>(text));
  return std::clamp<LONG>(ParseSignedDecimal(text), 0, 100);
}

}  // namespace vx
