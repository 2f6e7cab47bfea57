// The module's lock count: one for every live object, every extra reference to a cached class
// object and every LockServer(TRUE). DllCanUnloadNow answers S_OK only at zero.
#pragma once

#include "comrt/base.h"

namespace vx {

void ModuleLock();
void ModuleUnlock();
LONG ModuleLockCount();

}  // namespace vx
