#include "pages/bitmap_prop.h"

#include "pages/bit_depth_choices.h"
#include "pages/page_dialogs.h"
#include "vximgio/vximgio.h"

namespace vx {

namespace {
constexpr int IDC_TYPE = 201;
}  // namespace

BitmapProp::BitmapProp() : SettingsPage(PageResources{IDD_BITMAPPROP, 119, 120, 121}) {}

void BitmapProp::InitDialog() {
  for (ULONG i = 0; i < kOfferedBitDepths; ++i) {
    SendItem(IDC_TYPE, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(BitDepthChoices[i].label));
  }
  RefreshControls();
}

void BitmapProp::RefreshControls() {
  const auto settings = FirstObjectWith<IBitmapExportCtrl>(IID_IBitmapExportCtrl);
  if (!settings) return;
  BYTE depth = 0;
  settings->get_BitDepth(&depth);
  SendItem(IDC_TYPE, CB_SETCURSEL, PositionOfBitDepth(depth));
}

void BitmapProp::PutToObjects() {
  const auto depth = static_cast<BYTE>(BitDepthAtPosition(SendItem(IDC_TYPE, CB_GETCURSEL)));
  ForEachObjectWith<IBitmapExportCtrl>(
      IID_IBitmapExportCtrl, [&](IBitmapExportCtrl* settings) { settings->put_BitDepth(depth); });
}

bool BitmapProp::OnCommand(int id, UINT code) {
  if (id == IDC_TYPE && code == CBN_SELCHANGE) {
    MarkDirty();
    return true;
  }
  return false;
}

}  // namespace vx
