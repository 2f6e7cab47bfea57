/*
 * Forwards the registry, category and class creation interfaces to the runtime's own calls. The
 * adapters hold no state and pass result codes through unchanged, so callers see the same errors
 * as from the direct calls. Keys opened through OpenKey belong to the caller, who returns them
 * through CloseKey.
 */
#include "platform/com/registry_api.h"

#include "comrt/com.h"
#include "comrt/com_ptr.h"

namespace vx {

namespace {

class Registry final : public RegistryApi {
 public:
  LONG OpenKey(HKEY parent, LPCWSTR subKey, REGSAM sam, HKEY* result) override {
    return RegOpenKeyExW(parent, subKey, 0, sam, result);
  }
  LONG QueryValue(HKEY key, LPCWSTR valueName, DWORD* type, BYTE* data, DWORD* cbData) override {
    return RegQueryValueExW(key, valueName, nullptr, type, data, cbData);
  }
  LONG EnumValue(HKEY key, DWORD index, LPWSTR valueName, DWORD* cchValueName, DWORD* type,
                 BYTE* data, DWORD* cbData) override {
    return RegEnumValueW(key, index, valueName, cchValueName, nullptr, type, data, cbData);
  }
  LONG CloseKey(HKEY key) override { return RegCloseKey(key); }
  LONG BeginSnapshot() override { return ComrtRegistryBeginSnapshot(); }
  void EndSnapshot() override { ComrtRegistryEndSnapshot(); }
};

class Categories final : public CategoryApi {
 public:
  HRESULT EnumClassesOfCategory(REFCATID category, IEnumGUID** classes) override {
    comrt::ComPtr<ICatInformation> info;
    // In-process server, handler, local and remote server: the platform's usual 0x17.
    HRESULT hr = CoCreateInstance(CLSID_StdComponentCategoriesMgr, nullptr, CLSCTX_ALL,
                                  IID_ICatInformation, info.PutVoid());
    if (FAILED(hr)) return hr;
    // One implemented category is asked for and no required ones. The manager is released when
    // info leaves scope, while the enumerator passes to the caller.
    CATID implemented[1] = {category};
    return info->EnumClassesOfCategories(1, implemented, 0, nullptr, classes);
  }
};

class Classes final : public ClassApi {
 public:
  HRESULT Create(REFCLSID clsid, REFIID riid, void** ppv) override {
    return CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, riid, ppv);
  }
};

}  // namespace

// The adapter is built on the first call, which C++ makes thread-safe, and the reference stays
// valid until static objects are destroyed at exit. The two functions below work alike.
RegistryApi& SystemRegistry() {
  static Registry registry;
  return registry;
}

CategoryApi& SystemCategories() {
  static Categories categories;
  return categories;
}

ClassApi& SystemClasses() {
  static Classes classes;
  return classes;
}

}  // namespace vx
