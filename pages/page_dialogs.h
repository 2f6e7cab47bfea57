// The settings pages' dialog templates, carried as module resources of type RT_DIALOG.
#pragma once

#include "comrt/ui.h"
#include "pages/page_ids.h"

namespace vx {

// The template with that resource id, or null.
const DialogTemplate* FindPageDialog(UINT id);

}  // namespace vx
