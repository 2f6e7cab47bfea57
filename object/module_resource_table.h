// A module's resources as the runtime asks for them through the module's exported
// ComrtModuleResource: the files embedded at build time (registrar scripts, type library), the
// string table, and the pages' dialog templates and their initialisation data.
#pragma once

#include <cstddef>

#include "comrt/resources.h"
#include "comrt/ui.h"

namespace vx {

struct ModuleResource {
  const char* type;
  UINT id;
  const BYTE* data;
  DWORD size;
};

struct StringResource {
  UINT id;
  const char* text;  // UTF-8
};

struct ModuleResourceTable {
  const ModuleResource* embedded;
  size_t embeddedCount;
  const StringResource* strings;
  size_t stringCount;
  const DialogTemplate* (*findDialog)(UINT id);         // null when the module has no dialogs
  const BYTE* (*findDialogInit)(UINT id, DWORD* size);  // null when it carries none
};

// The embedded resource (type, id), or null.
const ModuleResource* FindEmbeddedResource(const ModuleResourceTable& table, const char* type,
                                           UINT id);

// The bytes of resource (type, id) with their count in *size (0 when missing), or null.
const BYTE* LookUpModuleResource(const ModuleResourceTable& table, const char* type, UINT id,
                                 DWORD* size);

}  // namespace vx
