// A registry of the fuzz target's own: a fresh folder made on first use, named to the runtime
// through COMRT_REGISTRY, and removed when the process exits.
#pragma once

#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

namespace vxfuzz {

inline std::string& PrivateRegistryDir() {
  static std::string dir;
  return dir;
}

inline void RemovePrivateRegistry() {
  std::error_code ec;
  std::filesystem::remove_all(PrivateRegistryDir(), ec);
}

// stem names the folder in the temporary directory, so that a left-over one shows whose it is.
inline void UsePrivateRegistry(const std::string& stem) {
  if (!PrivateRegistryDir().empty()) return;
  const std::string base = (std::filesystem::temp_directory_path() / (stem + "-XXXXXX")).string();
  std::vector<char> dir(base.begin(), base.end());
  dir.push_back('\0');
  if (mkdtemp(dir.data()) == nullptr) std::abort();
  PrivateRegistryDir() = dir.data();
  std::atexit(RemovePrivateRegistry);
  setenv("COMRT_REGISTRY", (PrivateRegistryDir() + "/registry.db").c_str(), 1);
}

}  // namespace vxfuzz
