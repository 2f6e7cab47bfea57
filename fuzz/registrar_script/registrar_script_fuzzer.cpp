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
#include "fuzz/support/private_registry.h"

// The registry keeps its SQLite connection for the life of the process; what SQLite still
// holds at exit is not this target's to find.
extern "C" const char* __lsan_default_suppressions() { return "leak:libsqlite3.so\n"; }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  vxfuzz::UsePrivateRegistry("registrar-fuzz");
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
