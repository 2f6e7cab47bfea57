// The module's resources: registrar scripts, type library, string table and the pages' dialogs,
// which the runtime finds through the kit's exported lookup function. The string table's own
// entry is the kit's IDS_PROJNAME; the pages' strings have theirs in pages/page_ids.h.
#pragma once

#include "object/module_resource_table.h"
#include "server/format_module.h"

namespace vx {

const ModuleResourceTable& ModuleResources();

}  // namespace vx
