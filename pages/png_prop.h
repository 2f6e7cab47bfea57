// PngProp: the PNG exporter's page, compression level (slider) and interlacing, and for an
// exporter that has them the colour type and the row filter.
#pragma once

#include "pages/settings_page.h"

namespace vx {

class PngProp : public SettingsPage {
 public:
  PngProp();

 protected:
  void InitDialog() override;
  void RefreshControls() override;
  void PutToObjects() override;
  bool OnCommand(int id, UINT code) override;
  bool OnHScroll(WPARAM wParam, HWND slider) override;

 private:
  void RefreshChoices();
  void PutChoices();
};

}  // namespace vx
