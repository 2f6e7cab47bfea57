// TargaProp: the Targa exporter's page, bit depth and run-length coding.
#pragma once

#include "pages/settings_page.h"

namespace vx {

class TargaProp : public SettingsPage {
 public:
  TargaProp();

 protected:
  void InitDialog() override;
  void RefreshControls() override;
  void PutToObjects() override;
  bool OnCommand(int id, UINT code) override;
};

}  // namespace vx
