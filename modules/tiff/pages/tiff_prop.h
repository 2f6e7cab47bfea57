// TiffProp: the TIFF exporter's page. The compression from a list; the horizontal predictor,
// which only LZW and Deflate use; and the JPEG quality through a box and a slider that follow
// each other, which only JPEG uses. What a compression does not use is disabled.
#pragma once

#include "pages/percent_pair.h"

namespace vx {

class TiffProp : public SettingsPage {
 public:
  TiffProp();

 protected:
  void InitDialog() override;
  void RefreshControls() override;
  void PutToObjects() override;
  bool OnCommand(int id, UINT code) override;
  bool OnHScroll(WPARAM wParam, HWND slider) override;

 private:
  // Enables the predictor and the quality for the compression at list position chosen.
  void EnableFor(LRESULT chosen);

  PercentPair quality_;
};

}  // namespace vx
