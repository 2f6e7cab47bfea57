// The resource ids of the WebP settings page: its dialog template, its controls and its
// strings. The template, the page, the module's string table and the tests take them from here.
#pragma once

namespace vx {

enum WebpPageDialogId : unsigned {
  IDD_WEBPPROP = 105,
};

enum WebpPageControlId : int {
  IDC_WEBP_QUALITY_SLIDER = 301,
  IDC_WEBP_QUALITY = 302,  // edit box beside the slider
  IDC_WEBP_LOSSLESS = 303,
  IDC_WEBP_METHOD = 304,  // drop-down list, one item per method 0..6
};

enum WebpPageStringId : unsigned {
  IDS_TITLE_WEBPPROP = 106,
  IDS_HELPFILE_WEBPPROP = 107,
  IDS_DOCSTRING_WEBPPROP = 108,
};

}  // namespace vx
