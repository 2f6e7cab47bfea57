// The in-process server modules loaded by class activation: each file is loaded once,
// whatever name reached it, and stays until CoFreeUnusedLibraries finds it idle.
#pragma once

#include <sys/types.h>

#include <map>
#include <mutex>
#include <string>
#include <utility>

#include "comrt/unknown.h"

namespace comrt::com {

class ModuleTable {
 public:
  static ModuleTable& Instance();

  // Loads the module at path if needed and asks its DllGetClassObject.
  HRESULT GetClassObject(const std::string& path, REFCLSID clsid, REFIID riid, void** ppv);
  // Unloads every module that is not in a call and whose DllCanUnloadNow answers S_OK.
  void FreeUnused();

 private:
  using GetClassObjectFn = HRESULT (*)(REFCLSID, REFIID, void**);
  using CanUnloadNowFn = HRESULT (*)();
  using FileId = std::pair<dev_t, ino_t>;
  struct Module {
    void* handle = nullptr;
    GetClassObjectFn getClassObject = nullptr;
    CanUnloadNowFn canUnloadNow = nullptr;
    int calls = 0;
  };

  HRESULT Load(const std::string& path, Module** module);

  std::recursive_mutex lock_;
  std::map<FileId, Module> modules_;
};

}  // namespace comrt::com
