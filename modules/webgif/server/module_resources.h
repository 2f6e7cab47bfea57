// The module's resources: registrar scripts, type library, string table and the WebP page's
// dialog, found by the runtime through the exported lookup function.
#pragma once

#include "object/module_resource_table.h"

namespace vx {

const ModuleResourceTable& ModuleResources();

// The string table's own entry; the page's strings have theirs in webgif/pages/webp_page_ids.h.
enum ModuleStringId : UINT {
  IDS_PROJNAME = 100,
};

}  // namespace vx
