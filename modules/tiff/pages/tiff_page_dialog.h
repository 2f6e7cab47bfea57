// The TIFF settings page's dialog template, carried by the module as its RT_DIALOG resource.
#pragma once

#include "comrt/ui.h"
#include "tiff/pages/tiff_page_ids.h"

namespace vx {

// The template with that resource id, or null.
const DialogTemplate* FindTiffPageDialog(UINT id);

}  // namespace vx
