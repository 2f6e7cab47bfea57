// The WebP settings page's dialog template, carried by the module as its RT_DIALOG resource.
#pragma once

#include "comrt/ui.h"
#include "webgif/pages/webp_page_ids.h"

namespace vx {

// The template with that resource id, or null.
const DialogTemplate* FindWebpPageDialog(UINT id);

}  // namespace vx
