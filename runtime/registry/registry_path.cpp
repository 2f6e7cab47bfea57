/*
 * Picks the registry file's path from environment variables: the first one that is set and not
 * empty decides, and nothing here checks that the file exists.
 */
#include "runtime/registry/registry_path.h"

#include <cstdlib>

namespace comrt::registry {

std::string RegistryPath() {
  if (const char* explicitPath = std::getenv("COMRT_REGISTRY"); explicitPath && *explicitPath) {
    return explicitPath;
  }
  if (const char* data = std::getenv("XDG_DATA_HOME"); data && *data) {
    return std::string(data) + "/comrt/registry.db";
  }
  if (const char* home = std::getenv("HOME"); home && *home) {
    return std::string(home) + "/.local/share/comrt/registry.db";
  }
  return {};
}

}  // namespace comrt::registry
