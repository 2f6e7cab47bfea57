// The standard component categories manager, kept in the registry as the platform keeps
// it: Component Categories\{catid} with one description per locale (value named by the
// locale in hexadecimal), CLSID\{clsid}\Implemented Categories\{catid} and
// CLSID\{clsid}\Required Categories\{catid} for the classes.
#pragma once

#include <atomic>
#include <vector>

#include "comrt/comcat.h"

namespace comrt::com {

class ComponentCategoriesManager final : public ICatRegister, public ICatInformation {
 public:
  static HRESULT Create(IUnknown* outer, REFIID riid, void** ppv);

  HRESULT QueryInterface(REFIID riid, void** ppv) override;
  ULONG AddRef() override;
  ULONG Release() override;

  // ICatRegister
  HRESULT RegisterCategories(ULONG count, CATEGORYINFO info[]) override;
  HRESULT UnRegisterCategories(ULONG count, CATID catids[]) override;
  HRESULT RegisterClassImplCategories(REFCLSID clsid, ULONG count, CATID catids[]) override;
  HRESULT UnRegisterClassImplCategories(REFCLSID clsid, ULONG count, CATID catids[]) override;
  HRESULT RegisterClassReqCategories(REFCLSID clsid, ULONG count, CATID catids[]) override;
  HRESULT UnRegisterClassReqCategories(REFCLSID clsid, ULONG count, CATID catids[]) override;

  // ICatInformation
  HRESULT EnumCategories(LCID lcid, IEnumCATEGORYINFO** ppenum) override;
  HRESULT GetCategoryDesc(REFCATID catid, LCID lcid, LPWSTR* desc) override;
  HRESULT EnumClassesOfCategories(ULONG cImplemented, const CATID implemented[], ULONG cRequired,
                                  const CATID required[], IEnumGUID** ppenum) override;
  HRESULT IsClassOfCategories(REFCLSID clsid, ULONG cImplemented, const CATID implemented[],
                              ULONG cRequired, const CATID required[]) override;
  HRESULT EnumImplCategoriesOfClass(REFCLSID clsid, IEnumGUID** ppenum) override;
  HRESULT EnumReqCategoriesOfClass(REFCLSID clsid, IEnumGUID** ppenum) override;

 private:
  ComponentCategoriesManager() = default;
  ~ComponentCategoriesManager() = default;

  std::atomic<ULONG> refs_{1};
};

// The manager's class object (static, never unloaded).
HRESULT GetCategoriesManagerClassObject(REFIID riid, void** ppv);

}  // namespace comrt::com
