// The exported entry points of every module: the kit's answers over the module's description.
#include "server/format_module.h"

#include "object/module_export.h"

namespace vx {

FormatModule::FormatModule(const ModuleServer& server, const ModuleResourceTable& resources)
    : server_(server), resources_(resources) {}

}  // namespace vx

VX_EXPORT HRESULT DllGetClassObject(REFCLSID rclsid, REFIID riid, void** ppv) {
  return vx::ServeClassObject(vx::ThisModule().server(), rclsid, riid, ppv);
}

VX_EXPORT HRESULT DllCanUnloadNow() { return vx::AnswerCanUnloadNow(vx::ThisModule().server()); }

VX_EXPORT HRESULT DllRegisterServer() { return vx::RegisterModule(vx::ThisModule().server()); }

VX_EXPORT HRESULT DllUnregisterServer() { return vx::UnregisterModule(vx::ThisModule().server()); }

VX_EXPORT const BYTE* ComrtModuleResource(const char* type, UINT id, DWORD* size) {
  return vx::LookUpModuleResource(vx::ThisModule().resources(), type, id, size);
}

// Process detach: the loader runs destructor functions before the module's static objects
// are destroyed, so the cached class objects go first, as on the original platform.
__attribute__((destructor)) static void ProcessDetach() {
  vx::ThisModule().server().classes.Release();
}
