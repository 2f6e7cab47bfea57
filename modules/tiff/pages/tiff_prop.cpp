/*
 * Carries the TIFF settings between the page's controls and the exporter objects. RefreshControls
 * shows the values of the first object that has ITiffExportCtrl, and PutToObjects writes the
 * controls back to every such object; in between, a change by the user only marks the page dirty.
 * The compression list works by position, which indexes kChoices both ways.
 */
#include "tiff/pages/tiff_prop.h"

#include "tiff/pages/tiff_page_ids.h"
#include "vximgio/vximgio_tiff.h"

namespace vx {

namespace {

// The list's items, in the order of the compressions they stand for.
struct Choice {
  const char16_t* label;
  LONG compression;
};
// InitDialog adds the labels in this order and the list style does not sort, so list position i
// stands for kChoices[i].
constexpr Choice kChoices[] = {
    {u"None", VXT_TIFF_NONE},         {u"LZW", VXT_TIFF_LZW},   {u"Deflate", VXT_TIFF_DEFLATE},
    {u"PackBits", VXT_TIFF_PACKBITS}, {u"JPEG", VXT_TIFF_JPEG},
};
constexpr LRESULT kChoiceCount = sizeof(kChoices) / sizeof(kChoices[0]);

// JPEG gives 4; a value not in the table gives -1, which as a CB_SETCURSEL position clears the
// selection.
LRESULT PositionOf(LONG compression) {
  for (LRESULT i = 0; i < kChoiceCount; ++i) {
    if (kChoices[i].compression == compression) return i;
  }
  return -1;
}

// CB_GETCURSEL answers -1 when nothing is selected, so a position must pass this test before it
// indexes kChoices.
bool Chosen(LRESULT position) { return position >= 0 && position < kChoiceCount; }

}  // namespace

TiffProp::TiffProp()
    : SettingsPage(PageResources{IDD_TIFFPROP, IDS_TITLE_TIFFPROP, IDS_HELPFILE_TIFFPROP,
                                 IDS_DOCSTRING_TIFFPROP}),
      quality_(*this, IDC_TIFF_QUALITY_SLIDER, IDC_TIFF_QUALITY) {}

// The list has to be filled before RefreshControls can select an item in it.
void TiffProp::InitDialog() {
  quality_.Init();
  for (const Choice& c : kChoices) {
    SendItem(IDC_TIFF_COMPRESSION, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(c.label));
  }
  ClearDirty();
  RefreshControls();
  // Cleared again so that filling the controls does not count as a change by the user.
  ClearDirty();
}

void TiffProp::RefreshControls() {
  const auto settings = FirstObjectWith<ITiffExportCtrl>(IID_ITiffExportCtrl);
  if (!settings) return;
  LONG compression = 0, predictor = 0, quality = 0;
  settings->get_Compression(&compression);
  settings->get_Predictor(&predictor);
  settings->get_JpegQuality(&quality);
  const LRESULT position = PositionOf(compression);
  SendItem(IDC_TIFF_COMPRESSION, CB_SETCURSEL, static_cast<WPARAM>(position));
  SetChecked(IDC_TIFF_PREDICTOR, predictor != 0);
  quality_.Show(quality);
  EnableFor(position);
}

void TiffProp::EnableFor(LRESULT chosen) {
  // 0 matches none of the compressions, so with nothing chosen both the predictor and the quality
  // are disabled.
  const LONG compression = Chosen(chosen) ? kChoices[chosen].compression : 0;
  EnableItem(IDC_TIFF_PREDICTOR, compression == VXT_TIFF_LZW || compression == VXT_TIFF_DEFLATE);
  quality_.Enable(compression == VXT_TIFF_JPEG);
}

void TiffProp::PutToObjects() {
  // With nothing chosen in the list the compression stays as it is.
  const LRESULT position = SendItem(IDC_TIFF_COMPRESSION, CB_GETCURSEL);
  const LONG predictor = IsChecked(IDC_TIFF_PREDICTOR) ? 1 : 0;
  const LONG quality = quality_.TakeSliderPosition();
  // Predictor and quality are written even while their controls are disabled, so they are kept for
  // a later change of compression.
  ForEachObjectWith<ITiffExportCtrl>(IID_ITiffExportCtrl, [&](ITiffExportCtrl* settings) {
    if (Chosen(position)) settings->put_Compression(kChoices[position].compression);
    settings->put_Predictor(predictor);
    settings->put_JpegQuality(quality);
  });
}

bool TiffProp::OnCommand(int id, UINT code) {
  // The quality pair sees each command first; only what it does not take is tested against the
  // list and the check box.
  if (quality_.OnCommand(id, code)) return true;
  if (id == IDC_TIFF_COMPRESSION && code == CBN_SELCHANGE) {
    EnableFor(SendItem(IDC_TIFF_COMPRESSION, CB_GETCURSEL));
    MarkDirty();
    return true;
  }
  if (id == IDC_TIFF_PREDICTOR && code == BN_CLICKED) {
    MarkDirty();
    return true;
  }
  return false;
}

bool TiffProp::OnHScroll(WPARAM wParam, HWND slider) { return quality_.OnHScroll(wParam, slider); }

}  // namespace vx
