// The resource ids of the PPM settings page: its dialog template, its control and its strings.
// The template, the page, the module's string table and the tests take them from here.
#pragma once

namespace vx {

enum PpmPageDialogId : unsigned {
  IDD_PPMPROP = 110,
};

enum PpmPageControlId : int {
  IDC_PPM_PLAIN = 501,  // check box
};

enum PpmPageStringId : unsigned {
  IDS_TITLE_PPMPROP = 111,
  IDS_HELPFILE_PPMPROP = 112,
  IDS_DOCSTRING_PPMPROP = 113,
};

}  // namespace vx
