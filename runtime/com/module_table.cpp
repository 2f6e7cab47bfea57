#include "runtime/com/module_table.h"

#include <dlfcn.h>
#include <sys/stat.h>

#include <climits>
#include <cstdlib>
#include <memory>

namespace comrt::com {
namespace {

bool IdentifyFile(const char* path, std::pair<dev_t, ino_t>* id) {
  struct stat st {};
  if (::stat(path, &st) != 0) return false;
  *id = {st.st_dev, st.st_ino};
  return true;
}

}  // namespace

ModuleTable& ModuleTable::Instance() {
  static ModuleTable table;
  return table;
}

HRESULT ModuleTable::Load(const std::string& path, Module** module) {
  // A name with a slash is a file: its device and inode find a copy loaded under another
  // name before dlopen sees it. A bare name is left to the loader's search.
  std::string target = path;
  FileId id{};
  if (path.find('/') != std::string::npos) {
    std::unique_ptr<char, decltype(&std::free)> real(::realpath(path.c_str(), nullptr), &std::free);
    if (real == nullptr || !IdentifyFile(real.get(), &id)) return CO_E_DLLNOTFOUND;
    if (auto it = modules_.find(id); it != modules_.end()) {
      *module = &it->second;
      return S_OK;
    }
    target = real.get();
  }
  void* handle = ::dlopen(target.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) return CO_E_DLLNOTFOUND;
  auto getClassObject = reinterpret_cast<GetClassObjectFn>(::dlsym(handle, "DllGetClassObject"));
  if (getClassObject == nullptr) {
    ::dlclose(handle);
    return CO_E_ERRORINDLL;
  }
  Dl_info info{};
  if (::dladdr(reinterpret_cast<void*>(getClassObject), &info) == 0 || info.dli_fname == nullptr ||
      !IdentifyFile(info.dli_fname, &id)) {
    ::dlclose(handle);
    return CO_E_ERRORINDLL;
  }
  if (auto it = modules_.find(id); it != modules_.end()) {
    ::dlclose(handle);  // the loader gave the same copy a second reference
    *module = &it->second;
    return S_OK;
  }
  Module& entry = modules_[id];
  entry.handle = handle;
  entry.getClassObject = getClassObject;
  entry.canUnloadNow = reinterpret_cast<CanUnloadNowFn>(::dlsym(handle, "DllCanUnloadNow"));
  *module = &entry;
  return S_OK;
}

HRESULT ModuleTable::GetClassObject(const std::string& path, REFCLSID clsid, REFIID riid,
                                    void** ppv) {
  GetClassObjectFn entry = nullptr;
  Module* module = nullptr;
  {
    std::lock_guard guard(lock_);
    const HRESULT hr = Load(path, &module);
    if (FAILED(hr)) return hr;
    ++module->calls;
    entry = module->getClassObject;
  }
  // The call runs unlocked, since a module may activate other classes while it answers;
  // the call count keeps it loaded meanwhile.
  const HRESULT hr = entry(clsid, riid, ppv);
  std::lock_guard guard(lock_);
  --module->calls;
  return hr;
}

void ModuleTable::FreeUnused() {
  std::lock_guard guard(lock_);
  for (auto it = modules_.begin(); it != modules_.end();) {
    Module& m = it->second;
    if (m.calls == 0 && m.canUnloadNow != nullptr && m.canUnloadNow() == S_OK) {
      ::dlclose(m.handle);
      it = modules_.erase(it);
    } else {
      ++it;
    }
  }
}

}  // namespace comrt::com
