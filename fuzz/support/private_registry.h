// A registry of the fuzz target's own: a fresh folder made on first use, named to the runtime
// through COMRT_REGISTRY, and removed when the process exits; and the folder in which targets
// keep such files.
#pragma once

#include <stdlib.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

namespace vxfuzz {

// Where a target keeps its files: in memory (/dev/shm) when that folder can be written, since
// the runtime syncs every commit to disk and a target on a disk would run a few inputs a
// second; otherwise the temporary folder.
inline std::filesystem::path ScratchFolder() {
  std::error_code ec;
  std::filesystem::path memory = "/dev/shm";
  if (std::filesystem::is_directory(memory, ec) && access(memory.c_str(), W_OK) == 0) {
    return memory;
  }
  return std::filesystem::temp_directory_path();
}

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
  const std::string base = (ScratchFolder() / (stem + "-XXXXXX")).string();
  std::vector<char> dir(base.begin(), base.end());
  dir.push_back('\0');
  if (mkdtemp(dir.data()) == nullptr) std::abort();
  PrivateRegistryDir() = dir.data();
  std::atexit(RemovePrivateRegistry);
  setenv("COMRT_REGISTRY", (PrivateRegistryDir() + "/registry.db").c_str(), 1);
}

}  // namespace vxfuzz
