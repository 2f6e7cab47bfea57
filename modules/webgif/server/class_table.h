// The module's class table: one entry per creatable class, in registration order, each with
// its class object created on first request and cached until the module is unloaded.
#pragma once

#include "object/class_object_cache.h"

namespace vx {

const ClassObjectCache& ModuleClasses();

}  // namespace vx
