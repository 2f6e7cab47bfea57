/*
 * Moves one setting between the exporter objects and a drop-down list. RefreshControls shows the
 * depth of the first object that has IBitmapExportCtrl, and PutToObjects writes the chosen depth
 * to the objects that have it.
 */
#include "pages/bitmap_prop.h"

#include "pages/bit_depth_choices.h"
#include "pages/page_ids.h"
#include "vximgio/vximgio.h"

namespace vx {

BitmapProp::BitmapProp()
    : SettingsPage(PageResources{IDD_BITMAPPROP, IDS_TITLE_BITMAPPROP, IDS_HELPFILE_BITMAPPROP,
                                 IDS_DOCSTRING_BITMAPPROP}) {}

void BitmapProp::InitDialog() {
  // Added in table order, so that an entry's index in the list equals its position in the table.
  for (ULONG i = 0; i < kOfferedBitDepths; ++i) {
    SendItem(IDC_BIT_DEPTH, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(BitDepthChoices[i].label));
  }
  RefreshControls();
}

void BitmapProp::RefreshControls() {
  const auto settings = FirstObjectWith<IBitmapExportCtrl>(IID_IBitmapExportCtrl);
  if (!settings) return;
  BYTE depth = 0;
  settings->get_BitDepth(&depth);
  // Selecting by message sends no CBN_SELCHANGE, so a refresh does not mark the page as changed.
  SendItem(IDC_BIT_DEPTH, CB_SETCURSEL, PositionOfBitDepth(depth));
}

void BitmapProp::PutToObjects() {
  // Without a selection the depth is 0. The table's depths go up to 32, so the cast to BYTE loses
  // nothing.
  const auto depth = static_cast<BYTE>(BitDepthAtPosition(SendItem(IDC_BIT_DEPTH, CB_GETCURSEL)));
  ForEachObjectWith<IBitmapExportCtrl>(
      IID_IBitmapExportCtrl, [&](IBitmapExportCtrl* settings) { settings->put_BitDepth(depth); });
}

bool BitmapProp::OnCommand(int id, UINT code) {
  if (id == IDC_BIT_DEPTH && code == CBN_SELCHANGE) {
    MarkDirty();
    return true;
  }
  return false;
}

}  // namespace vx
