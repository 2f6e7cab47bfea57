// Who the module is: its handle (for resources) and its file's real absolute path.
#pragma once

#include <string>

#include "comrt/base.h"

namespace vx {

// The module's handle, as the runtime's resource lookup takes it.
HINSTANCE ModuleHandle();

// The module's real absolute path (links and relative names resolved), UTF-8; empty when
// it cannot be found.
std::string ModulePath();

}  // namespace vx
