// The resource ids of the TIFF settings page: its dialog template, its controls and its
// strings. The template, the page, the module's string table and the tests take them from here.
#pragma once

namespace vx {

enum TiffPageDialogId : unsigned {
  IDD_TIFFPROP = 140,
};

enum TiffPageControlId : int {
  IDC_TIFF_COMPRESSION = 401,  // drop-down list, one item per compression
  IDC_TIFF_PREDICTOR = 402,    // check box, for LZW and Deflate
  IDC_TIFF_QUALITY = 403,      // edit box beside the slider, for JPEG
  IDC_TIFF_QUALITY_SLIDER = 404,
};

enum TiffPageStringId : unsigned {
  IDS_TITLE_TIFFPROP = 141,
  IDS_HELPFILE_TIFFPROP = 142,
  IDS_DOCSTRING_TIFFPROP = 143,
};

}  // namespace vx
