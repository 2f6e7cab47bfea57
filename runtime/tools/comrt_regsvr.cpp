// comrt-regsvr [-u | --repair] MODULE: calls the module's DllRegisterServer (or, with -u,
// DllUnregisterServer) against the registry named by COMRT_REGISTRY, and keeps the registry's
// record of what it did (comrt/module_record.h). --repair first moves a registry that SQLite
// finds damaged aside and afterwards lists the other modules it named.
#include <dlfcn.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "comrt/alloc.h"
#include "comrt/com.h"
#include "comrt/module_record.h"
#include "comrt/registry.h"

namespace {

using EntryPoint = HRESULT (*)();

int Fail(const std::string& message) {
  std::fprintf(stderr, "comrt-regsvr: %s\n", message.c_str());
  return 1;
}

std::string HexCode(HRESULT hr) {
  char code[16];
  std::snprintf(code, sizeof code, "0x%08X", static_cast<unsigned>(hr));
  return code;
}

std::string RegistryName() {
  const comrt::TaskMem<char> file(ComrtRegistryFile());
  return file.Get() != nullptr ? file.Get() : "(none: set COMRT_REGISTRY or HOME)";
}

std::string Damaged(const std::string& module) {
  return "the registry " + RegistryName() + " is damaged; `comrt-regsvr --repair " + module +
         "` moves it aside and registers " + module + " into a fresh one";
}

// Whatever code a module's entry point gives for it, a registry that cannot be written is one
// in which no batch can begin.
bool RegistryReadOnly() {
  const LSTATUS rc = ComrtRegistryBeginBatch();
  if (rc == ERROR_SUCCESS) ComrtRegistryEndBatch(FALSE);
  return rc == ERROR_ACCESS_DENIED;
}

// A bare name means the file in the current folder, not a search of the loader's path.
std::string ModuleFile(const std::string& module) {
  return module.find('/') == std::string::npos ? "./" + module : module;
}

// A registration that worked is recorded under the module's file name as given; a record
// that cannot be written costs nothing else.
void Record(const std::string& module, bool unregister) {
  std::error_code ec;
  std::filesystem::path path = std::filesystem::canonical(ModuleFile(module), ec);
  if (ec) path = std::filesystem::absolute(ModuleFile(module), ec);
  comrt::WriteModuleRecord(
      std::filesystem::path(module).filename().string(),
      unregister ? comrt::ModuleState::Unregistered : comrt::ModuleState::Registered,
      path.string());
}

int Run(const std::string& module, bool unregister) {
  const char* entryName = unregister ? "DllUnregisterServer" : "DllRegisterServer";
  if (const LSTATUS state = ComrtRegistryCheck(); state != ERROR_SUCCESS) {
    return Fail(state == ERROR_BADDB ? Damaged(module)
                                     : "cannot read the registry " + RegistryName() + " (" +
                                           HexCode(HRESULT_FROM_WIN32(state)) + ")");
  }
  void* handle = dlopen(ModuleFile(module).c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    const char* why = dlerror();
    return Fail("cannot load " + module + ": " + (why != nullptr ? why : "unknown error"));
  }
  auto entry = reinterpret_cast<EntryPoint>(dlsym(handle, entryName));
  if (entry == nullptr) return Fail(module + " has no " + entryName);
  const HRESULT hr = entry();
  if (FAILED(hr) && (hr == E_ACCESSDENIED || RegistryReadOnly())) {
    return Fail(std::string(entryName) + " in " + module + " failed: the registry " +
                RegistryName() + " is read-only");
  }
  if (hr == HRESULT_FROM_WIN32(ERROR_BADDB)) return Fail(Damaged(module));
  if (FAILED(hr)) return Fail(std::string(entryName) + " in " + module + " failed: " + HexCode(hr));
  Record(module, unregister);
  return 0;
}

// The modules other than module that the damaged registry named, one a line.
void ListOthers(const char* servers, const std::string& module) {
  std::error_code ec;
  bool any = false;
  for (const char* p = servers; p != nullptr && *p != 0; p += std::strlen(p) + 1) {
    if (std::filesystem::equivalent(p, ModuleFile(module), ec)) continue;
    if (!any) std::printf("the damaged registry also named these modules; register them again:\n");
    std::printf("  %s\n", p);
    any = true;
  }
  if (!any) std::printf("the damaged registry named no other module, as far as it could be read\n");
}

int Repair(const std::string& module) {
  comrt::TaskMem<char> moved;
  comrt::TaskMem<char> servers;
  const LSTATUS rc = ComrtRegistrySetAsideDamaged(moved.Put(), servers.Put());
  if (rc != ERROR_SUCCESS) {
    return Fail("cannot move the damaged registry " + RegistryName() + " aside (" +
                HexCode(HRESULT_FROM_WIN32(rc)) + ")");
  }
  if (moved.Get() != nullptr) std::printf("moved the damaged registry to %s\n", moved.Get());
  const int status = Run(module, false);
  if (status == 0 && moved.Get() != nullptr) ListOthers(servers.Get(), module);
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  const bool unregister = argc > 1 && std::strcmp(argv[1], "-u") == 0;
  const bool repair = argc > 1 && std::strcmp(argv[1], "--repair") == 0;
  const int first = unregister || repair ? 2 : 1;
  if (argc - first != 1 || argv[first][0] == '\0' || argv[first][0] == '-') {
    std::fprintf(stderr, "usage: comrt-regsvr [-u | --repair] MODULE\n");
    return 2;
  }
  const HRESULT init = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  const int status = repair ? Repair(argv[first]) : Run(argv[first], unregister);
  if (SUCCEEDED(init)) CoUninitialize();
  return status;
}
