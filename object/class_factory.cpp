/*
 * Passes instance creation to the bound creator and ties the module lock to its own reference
 * count.
 */
#include "object/class_factory.h"

#include "object/module_lock.h"

namespace vx {

HRESULT ClassFactory::QueryInterface(REFIID riid, void** ppv) {
  if (ppv == nullptr) return E_POINTER;
  if (riid == IID_IUnknown || riid == IID_IClassFactory) {
    *ppv = static_cast<IClassFactory*>(this);
    AddRef();
    return S_OK;
  }
  *ppv = nullptr;
  return E_NOINTERFACE;
}

ULONG ClassFactory::AddRef() {
  const ULONG n = ++count_;
  // The count starts at 1, so the first outside reference makes 2 and locks; Release back to 1
  // undoes that lock.
  if (n > 1) ModuleLock();
  return n;
}

ULONG ClassFactory::Release() {
  const ULONG n = --count_;
  if (n >= 1) ModuleUnlock();
  if (n == 0) delete this;
  return n;
}

HRESULT ClassFactory::CreateInstance(IUnknown* outer, REFIID riid, void** ppv) {
  if (ppv == nullptr) return E_POINTER;
  *ppv = nullptr;
  if (outer != nullptr && riid != IID_IUnknown) return CLASS_E_NOAGGREGATION;
  return creator_(outer, riid, ppv);
}

HRESULT ClassFactory::LockServer(BOOL lock) {
  if (lock) {
    ModuleLock();
  } else {
    ModuleUnlock();
  }
  return S_OK;
}

}  // namespace vx
