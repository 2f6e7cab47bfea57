// The module's resources: registrar scripts, type library and string table, compiled into
// the module and found by the runtime through the exported lookup function.
#pragma once

#include <cstddef>

#include "comrt/resources.h"

namespace vx {

struct ModuleResource {
  const char* type;
  UINT id;
  const BYTE* data;
  DWORD size;
};

// Registrar scripts and the type library, embedded from their files at build time.
extern const ModuleResource kEmbeddedResources[];
extern const size_t kEmbeddedResourceCount;

// The resource (type, id), or null.
const ModuleResource* FindModuleResource(const char* type, UINT id);

// The string table's own entry; the pages' strings have theirs in pages/page_ids.h.
enum ModuleStringId : UINT {
  IDS_PROJNAME = 100,
};

}  // namespace vx
