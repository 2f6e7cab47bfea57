// JpegProp: the JPEG exporter's page. Quality through a box and a slider that follow each
// other, the four switches, the DCT method and an optional smoothing factor.
#pragma once

#include "pages/settings_page.h"

namespace vx {

class JpegProp : public SettingsPage {
 public:
  JpegProp();

 protected:
  void InitDialog() override;
  void RefreshControls() override;
  void PutToObjects() override;
  bool OnCommand(int id, UINT code) override;
  bool OnHScroll(WPARAM wParam, HWND slider) override;

 private:
  void OnQualityChanged();
  void OnSmoothingChanged();
  void OnSmoothingClicked();
  // The box's first three characters as a signed decimal number (0 without digits), 0..100.
  LONG ReadPercent(int id) const;

  LONG quality_ = 0;
  LONG smoothing_ = 0;
  BYTE smoothingEnabled_ = 0;
};

}  // namespace vx
