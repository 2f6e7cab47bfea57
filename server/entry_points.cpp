// The module's exported entry points.
#include "comrt/unknown.h"
#include "server/class_table.h"
#include "server/object/module_lock.h"

#define VX_EXPORT extern "C" __attribute__((visibility("default")))

VX_EXPORT HRESULT DllGetClassObject(REFCLSID rclsid, REFIID riid, void** ppv) {
  if (ppv == nullptr) return E_POINTER;
  *ppv = nullptr;
  vx::ClassFactory* factory = vx::CachedClassObject(rclsid);
  if (factory == nullptr) {
    for (size_t i = 0; i < vx::ClassTableSize(); ++i) {
      if (*vx::ClassTable()[i].clsid == rclsid) return E_OUTOFMEMORY;
    }
    return CLASS_E_CLASSNOTAVAILABLE;
  }
  return factory->QueryInterface(riid, ppv);
}

VX_EXPORT HRESULT DllCanUnloadNow() { return vx::ModuleLockCount() == 0 ? S_OK : S_FALSE; }

namespace {
// Module unload: release the cached class objects before the static objects go.
struct UnloadHook {
  ~UnloadHook() { vx::ReleaseClassObjects(); }
} g_unloadHook;
}  // namespace
