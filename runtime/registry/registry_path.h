// Where the registry file lives.
#pragma once

#include <string>

namespace comrt::registry {

// $COMRT_REGISTRY, else ${XDG_DATA_HOME:-$HOME/.local/share}/comrt/registry.db; empty when
// neither HOME nor XDG_DATA_HOME is set.
std::string RegistryPath();

}  // namespace comrt::registry
