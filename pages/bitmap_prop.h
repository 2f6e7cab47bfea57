// BitmapProp: the BMP exporter's page, bit depth only.
#pragma once

#include "pages/settings_page.h"

namespace vx {

class BitmapProp : public SettingsPage {
 public:
  BitmapProp();

 protected:
  void InitDialog() override;
  void RefreshControls() override;
  void PutToObjects() override;
  bool OnCommand(int id, UINT code) override;
};

}  // namespace vx
