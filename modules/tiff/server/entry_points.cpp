// The module's exported entry points.
#include "object/module_export.h"
#include "object/module_server.h"
#include "tiff/server/server_description.h"

VX_EXPORT HRESULT DllGetClassObject(REFCLSID rclsid, REFIID riid, void** ppv) {
  return vx::ServeClassObject(vx::ServerDescription(), rclsid, riid, ppv);
}

VX_EXPORT HRESULT DllCanUnloadNow() { return vx::AnswerCanUnloadNow(vx::ServerDescription()); }

VX_EXPORT HRESULT DllRegisterServer() { return vx::RegisterModule(vx::ServerDescription()); }

VX_EXPORT HRESULT DllUnregisterServer() { return vx::UnregisterModule(vx::ServerDescription()); }

// Process detach: the cached class objects go before the module's static objects.
__attribute__((destructor)) static void ProcessDetach() {
  vx::ServerDescription().classes.Release();
}
