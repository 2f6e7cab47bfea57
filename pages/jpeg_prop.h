// JpegProp: the JPEG exporter's page. Quality through a box and a slider that follow each
// other, the four switches, the DCT method and an optional smoothing factor.
#pragma once

#include "pages/percent_pair.h"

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
  void OnSmoothingChanged();
  void OnSmoothingClicked();

  PercentPair quality_;
  LONG smoothing_ = 0;
  BYTE smoothingEnabled_ = 0;
};

}  // namespace vx
