#include "ppm/ppm_prop.h"

#include "ppm/ppm_page_ids.h"
#include "vximgio/vximgio_ppm.h"

namespace vx {

PpmProp::PpmProp()
    : SettingsPage(PageResources{IDD_PPMPROP, IDS_TITLE_PPMPROP, IDS_HELPFILE_PPMPROP,
                                 IDS_DOCSTRING_PPMPROP}) {}

void PpmProp::InitDialog() {
  RefreshControls();
  ClearDirty();
}

// The controls show the first object's settings.
void PpmProp::RefreshControls() {
  const auto settings = FirstObjectWith<IPpmExportCtrl>(IID_IPpmExportCtrl);
  if (!settings) return;
  LONG plain = 0;
  settings->get_Plain(&plain);
  SetChecked(IDC_PPM_PLAIN, plain != 0);
}

// Apply writes them to every object that answers the settings interface.
void PpmProp::PutToObjects() {
  const LONG plain = IsChecked(IDC_PPM_PLAIN) ? 1 : 0;
  ForEachObjectWith<IPpmExportCtrl>(
      IID_IPpmExportCtrl, [plain](IPpmExportCtrl* settings) { settings->put_Plain(plain); });
}

bool PpmProp::OnCommand(int id, UINT code) {
  if (id != IDC_PPM_PLAIN || code != BN_CLICKED) return false;
  MarkDirty();
  return true;
}

}  // namespace vx
