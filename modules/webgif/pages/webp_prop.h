// WebpProp: the WebP exporter's page. Quality through a box and a slider that follow each
// other, which the Lossless switch disables, and the compression method from a list.
#pragma once

#include "pages/percent_pair.h"

namespace vx {

class WebpProp : public SettingsPage {
 public:
  WebpProp();

 protected:
  void InitDialog() override;
  void RefreshControls() override;
  void PutToObjects() override;
  bool OnCommand(int id, UINT code) override;
  bool OnHScroll(WPARAM wParam, HWND slider) override;

 private:
  PercentPair quality_;
};

}  // namespace vx
