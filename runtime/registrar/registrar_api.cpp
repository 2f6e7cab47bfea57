// The registrar's exported calls.
#include "comrt/registrar.h"
#include "comrt/registry.h"
#include "comrt/resources.h"
#include "runtime/registrar/registrar_engine.h"

// Runs a registrar script, given as text or taken from a module's registry resource, against
// HKEY_CLASSES_ROOT. The resource call only locates the bytes and passes them on, so both routes
// share the parsing, the transaction and the error mapping. Parsing finishes before the
// transaction opens, so a malformed script changes nothing.
COMRT_API HRESULT ComrtRegistrarRunScript(const char* script, SIZE_T length,
                                          const COMRT_REPLACEMENT* replacements, ULONG count,
                                          BOOL doRegister) {
  // A null script with length 0 is accepted and parsed as empty text.
  if (script == nullptr && length != 0) return E_POINTER;
  try {
    const auto parsed = comrt::ParseRegistrarScript(
        std::string_view(script == nullptr ? "" : script, length), replacements, count);
    if (!parsed) return DISP_E_EXCEPTION;
    // One script is one registry transaction; a registration that fails leaves nothing.
    comrt::RegistryBatch batch;
    if (batch.Status() != ERROR_SUCCESS) return HRESULT_FROM_WIN32(batch.Status());
    const HRESULT hr = doRegister ? comrt::RegisterScript(*parsed, HKEY_CLASSES_ROOT)
                                  : comrt::UnregisterScript(*parsed, HKEY_CLASSES_ROOT);
    if (FAILED(hr) && doRegister) return hr;  // rolled back
    // A failed unregistration also gets here, so the removals that did succeed are kept, and hr
    // still reports the failure if the commit works.
    const LSTATUS committed = batch.Commit();
    return committed == ERROR_SUCCESS ? hr : HRESULT_FROM_WIN32(committed);
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
}

COMRT_API HRESULT ComrtUpdateRegistryFromResource(HINSTANCE module, UINT id, BOOL doRegister,
                                                  const COMRT_REPLACEMENT* replacements,
                                                  ULONG count) {
  const BYTE* data = nullptr;
  DWORD size = 0;
  const HRESULT hr = ComrtFindResource(module, RT_REGISTRY, id, &data, &size);
  if (FAILED(hr)) return hr;
  return ComrtRegistrarRunScript(reinterpret_cast<const char*>(data), size, replacements, count,
                                 doRegister);
}
