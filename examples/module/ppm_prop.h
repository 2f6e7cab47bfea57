// PpmProp: the PPM exporter's page, one switch between raw and plain samples.
#pragma once

#include "pages/settings_page.h"

namespace vx {

class PpmProp : public SettingsPage {
 public:
  PpmProp();

 protected:
  void InitDialog() override;
  void RefreshControls() override;
  void PutToObjects() override;
  bool OnCommand(int id, UINT code) override;
};

}  // namespace vx
