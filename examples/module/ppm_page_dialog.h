// The PPM settings page's dialog template, carried by the module as its RT_DIALOG resource.
#pragma once

#include "comrt/ui.h"
#include "ppm/ppm_page_ids.h"

namespace vx {

// The template with that resource id, or null.
const DialogTemplate* FindPpmPageDialog(UINT id);

}  // namespace vx
