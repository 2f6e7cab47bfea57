// The resource ids of the settings pages: their dialog templates, the controls in them and
// their strings. The templates, the pages, the module's string table and the tests take them
// from here.
#pragma once

namespace vx {

// Dialog templates (and the dialog-initialisation data of their combo boxes).
enum PageDialogId : unsigned {
  IDD_TARGAPROP = 112,
  IDD_BITMAPPROP = 123,
  IDD_JPEGPROP = 129,
  IDD_PNGPROP = 135,
};

// Controls of the four dialogs. The Targa and BMP dialogs share the bit-depth list.
enum PageControlId : int {
  IDC_BIT_DEPTH = 201,  // combo box, Targa and BMP
  IDC_RLE = 202,        // check box, Targa
  IDC_QUALITY_SLIDER = 203,
  IDC_QUALITY = 204,  // edit box beside the slider
  IDC_INTERLACED = 205,
  IDC_COMPRESSION = 206,  // slider, PNG
  IDC_BASELINE = 207,
  IDC_PROGRESSIVE = 208,
  IDC_OPTIMIZED = 209,
  IDC_GRAYSCALE = 210,
  IDC_DCT_ISLOW = 211,  // radio buttons of the DCT method, 211 to 213
  IDC_DCT_IFAST = 212,
  IDC_DCT_FLOAT = 213,
  IDC_SMOOTHING = 214,
  IDC_SMOOTHING_FACTOR = 215,
  IDC_COLOR_TYPE = 216,  // combo box, PNG
  IDC_ROW_FILTER = 217,  // combo box, PNG
};

// Strings: each page's title, help file and doc string.
enum PageStringId : unsigned {
  IDS_TITLE_TARGAPROP = 108,
  IDS_HELPFILE_TARGAPROP = 109,
  IDS_DOCSTRING_TARGAPROP = 110,
  IDS_TITLE_BITMAPPROP = 119,
  IDS_HELPFILE_BITMAPPROP = 120,
  IDS_DOCSTRING_BITMAPPROP = 121,
  IDS_TITLE_JPEGPROP = 125,
  IDS_HELPFILE_JPEGPROP = 126,
  IDS_DOCSTRING_JPEGPROP = 127,
  IDS_TITLE_PNGPROP = 131,
  IDS_HELPFILE_PNGPROP = 132,
  IDS_DOCSTRING_PNGPROP = 133,
};

}  // namespace vx
