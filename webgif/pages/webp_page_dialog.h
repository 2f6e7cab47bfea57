// The WebP settings page's dialog template, its control ids and its string resources, used by
// the page, the module's resource table and the tests alike.
#pragma once

#include "comrt/ui.h"

namespace vx {

constexpr UINT IDD_WEBPPROP = 105;
// The page's title, help file and doc string in the module's string table.
constexpr UINT IDS_WEBPPROP_TITLE = 106;
constexpr UINT IDS_WEBPPROP_HELPFILE = 107;
constexpr UINT IDS_WEBPPROP_DOCSTRING = 108;

constexpr int IDC_WEBP_QUALITY = 301;  // edit box, 0..100
constexpr int IDC_WEBP_SLIDER = 302;   // trackbar, 0..100
constexpr int IDC_WEBP_LOSSLESS = 303;
constexpr int IDC_WEBP_METHOD = 304;  // drop-down list, one item per method 0..6

// The template with that resource id, or null.
const DialogTemplate* FindWebpPageDialog(UINT id);

}  // namespace vx
