// Arbitrary script text registered into a private registry and unregistered again; the
// registry starts empty for every input.
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

#include "comrt/registrar.h"
#include "comrt/registry.h"

namespace {

std::string& RegistryDir() {
  static std::string dir;
  return dir;
}

void RemoveRegistryDir() {
  std::error_code ec;
  std::filesystem::remove_all(RegistryDir(), ec);
}

void UsePrivateRegistry() {
  if (!RegistryDir().empty()) return;
  char dir[] = "/tmp/registrar-fuzz-XXXXXX";
  if (mkdtemp(dir) == nullptr) abort();
  RegistryDir() = dir;
  setenv("COMRT_REGISTRY", (RegistryDir() + "/registry.db").c_str(), 1);
  atexit(RemoveRegistryDir);
}

}  // namespace

// The registry keeps its SQLite connection for the life of the process; what SQLite still
// holds at exit is not this target's to find.
extern "C" const char* __lsan_default_suppressions() { return "leak:libsqlite3.so\n"; }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  UsePrivateRegistry();
  std::unique_ptr<char[]> text(new char[size == 0 ? 1 : size]);
  if (size != 0) std::memcpy(text.get(), data, size);
  const COMRT_REPLACEMENT vars[] = {{"MODULE", "/opt/it''s/libvximgio.so"}};
  const HRESULT reg = ComrtRegistrarRunScript(text.get(), size, vars, 1, TRUE);
  const HRESULT unreg = ComrtRegistrarRunScript(text.get(), size, vars, 1, FALSE);
  // Parsing is all or nothing: both runs agree on whether the script parses.
  if ((reg == DISP_E_EXCEPTION) != (unreg == DISP_E_EXCEPTION)) abort();
  RegDeleteTreeW(HKEY_CLASSES_ROOT, nullptr);
  return 0;
}
