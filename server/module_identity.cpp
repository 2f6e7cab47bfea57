/*
 * Finds the module's own handle and path by asking the runtime which module contains a private
 * constant's address.
 */
#include "server/module_identity.h"

#include "comrt/alloc.h"
#include "comrt/resources.h"

namespace vx {

namespace {
const char g_anchor = 0;  // an address inside the module
}

HINSTANCE ModuleHandle() { return ComrtModuleHandleOf(&g_anchor); }

std::string ModulePath() {
  char* path = ComrtModulePathOf(&g_anchor);
  if (path == nullptr) return {};
  // Copied before the runtime's buffer is freed; a null path gives an empty string.
  std::string result(path);
  CoTaskMemFree(path);
  return result;
}

}  // namespace vx
