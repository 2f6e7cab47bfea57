// comrt-regsvr [-u] MODULE: calls the module's DllRegisterServer (or, with -u,
// DllUnregisterServer) against the registry named by COMRT_REGISTRY.
#include <dlfcn.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "comrt/com.h"

namespace {

using EntryPoint = HRESULT (*)();

int Fail(const std::string& message) {
  std::fprintf(stderr, "comrt-regsvr: %s\n", message.c_str());
  return 1;
}

int Run(const std::string& module, bool unregister) {
  // A bare name means the file in the current folder, not a search of the loader's path.
  const std::string path = module.find('/') == std::string::npos ? "./" + module : module;
  const char* entryName = unregister ? "DllUnregisterServer" : "DllRegisterServer";
  void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    const char* why = dlerror();
    return Fail("cannot load " + module + ": " + (why != nullptr ? why : "unknown error"));
  }
  auto entry = reinterpret_cast<EntryPoint>(dlsym(handle, entryName));
  if (entry == nullptr) return Fail(module + " has no " + entryName);
  const HRESULT hr = entry();
  if (FAILED(hr)) {
    char code[16];
    std::snprintf(code, sizeof code, "0x%08X", static_cast<unsigned>(hr));
    return Fail(std::string(entryName) + " in " + module + " failed: " + code);
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  bool unregister = false;
  int first = 1;
  if (argc > 1 && std::strcmp(argv[1], "-u") == 0) {
    unregister = true;
    first = 2;
  }
  if (argc - first != 1 || argv[first][0] == '\0' || argv[first][0] == '-') {
    std::fprintf(stderr, "usage: comrt-regsvr [-u] MODULE\n");
    return 2;
  }
  const HRESULT init = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  const int status = Run(argv[first], unregister);
  if (SUCCEEDED(init)) CoUninitialize();
  return status;
}
