// The module's exported entry points.
#include "comrt/rpcproxy.h"
#include "comrt/unknown.h"
#include "object/module_lock.h"
#include "server/class_table.h"
#include "server/module_export.h"
#include "server/proxy_stub.h"
#include "server/registration.h"

VX_EXPORT HRESULT DllGetClassObject(REFCLSID rclsid, REFIID riid, void** ppv) {
  if (ppv == nullptr) return E_POINTER;
  // The proxy/stub factory is served first, as the generated code expects.
  if (NdrDllGetClassObject(rclsid, riid, ppv, vx::kProxyFileList, &vx::CLSID_PSFactoryBuffer,
                           vx::ProxyStubBuffer()) == S_OK) {
    return S_OK;
  }
  *ppv = nullptr;
  if (vx::FindClassEntry(rclsid) == nullptr) return CLASS_E_CLASSNOTAVAILABLE;
  vx::ClassFactory* factory = vx::CachedClassObject(rclsid);
  if (factory == nullptr) return E_OUTOFMEMORY;
  return factory->QueryInterface(riid, ppv);
}

VX_EXPORT HRESULT DllCanUnloadNow() {
  if (NdrDllCanUnloadNow(vx::ProxyStubBuffer()) != S_OK) return S_FALSE;
  return vx::ModuleLockCount() == 0 ? S_OK : S_FALSE;
}

VX_EXPORT HRESULT DllRegisterServer() { return vx::RegisterServer(); }

VX_EXPORT HRESULT DllUnregisterServer() { return vx::UnregisterServer(); }

// Process detach: the loader runs destructor functions before the module's static objects
// are destroyed, so the cached class objects go first, as on the original platform.
__attribute__((destructor)) static void ProcessDetach() { vx::ReleaseClassObjects(); }
