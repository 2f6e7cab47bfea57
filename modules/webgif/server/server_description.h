// The module's server as object/module_server serves and registers it: the class table, the
// proxy/stub and the format classes' memberships of libvximgio's image categories.
#pragma once

#include "object/module_server.h"

namespace vx {

const ModuleServer& ServerDescription();

}  // namespace vx
