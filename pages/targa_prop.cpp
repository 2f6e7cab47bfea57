/*
 * Offers the Targa exporter's bit depth in a combo box and its run-length coding in a check box.
 * The first matching object fills the controls, and Apply writes them to each matching object. The
 * combo box works in list positions and the exporter in bit depths, so RefreshControls and
 * PutToObjects convert in opposite directions.
 */
#include "pages/targa_prop.h"

#include "pages/bit_depth_choices.h"
#include "pages/page_ids.h"
#include "vximgio/vximgio.h"

namespace vx {

TargaProp::TargaProp()
    : SettingsPage(PageResources{IDD_TARGAPROP, IDS_TITLE_TARGAPROP, IDS_HELPFILE_TARGAPROP,
                                 IDS_DOCSTRING_TARGAPROP}) {}

void TargaProp::InitDialog() {
  // Labels go in by table order, and the list must stay unsorted, because a position in it is
  // later translated back into a depth.
  for (ULONG i = 0; i < kOfferedBitDepths; ++i) {
    SendItem(IDC_BIT_DEPTH, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(BitDepthChoices[i].label));
  }
  RefreshControls();
}

void TargaProp::RefreshControls() {
  const auto settings = FirstObjectWith<ITargaExportCtrl>(IID_ITargaExportCtrl);
  if (!settings) return;
  BYTE depth = 0;
  LONG rle = 0;
  settings->get_BitDepth(&depth);
  settings->get_RLE(&rle);
  SendItem(IDC_BIT_DEPTH, CB_SETCURSEL, PositionOfBitDepth(depth));
  SetChecked(IDC_RLE, rle != 0);
}

void TargaProp::PutToObjects() {
  const auto depth = static_cast<BYTE>(BitDepthAtPosition(SendItem(IDC_BIT_DEPTH, CB_GETCURSEL)));
  const LONG rle = IsChecked(IDC_RLE) ? 1 : 0;
  ForEachObjectWith<ITargaExportCtrl>(IID_ITargaExportCtrl, [&](ITargaExportCtrl* settings) {
    settings->put_BitDepth(depth);
    settings->put_RLE(rle);
  });
}

bool TargaProp::OnCommand(int id, UINT code) {
  if ((id == IDC_BIT_DEPTH && code == CBN_SELCHANGE) || (id == IDC_RLE && code == BN_CLICKED)) {
    MarkDirty();
    return true;
  }
  return false;
}

}  // namespace vx
