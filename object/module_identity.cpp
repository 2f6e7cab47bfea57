/*
 * Finds the module by the address of a constant inside it, so both answers concern this module and
 * not the program that loaded it.
 */
#include "object/module_identity.h"

#include "comrt/alloc.h"
#include "comrt/resources.h"

namespace vx {

namespace {
const char kModuleAnchor = 0;  // an address inside the module
}

HINSTANCE ModuleHandle() { return ComrtModuleHandleOf(&kModuleAnchor); }

std::string ModulePath() {
  char* path = ComrtModulePathOf(&kModuleAnchor);
  if (path == nullptr) return {};
  std::string result(path);
  CoTaskMemFree(path);
  return result;
}

}  // namespace vx
