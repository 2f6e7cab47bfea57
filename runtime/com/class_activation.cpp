// Class objects of in-process servers: the class key names the module, the module table
// loads it once. The categories manager is the runtime's own class.
#include "comrt/com.h"
#include "comrt/com_ptr.h"
#include "comrt/comcat.h"
#include "runtime/base/text_convert.h"
#include "runtime/com/com_text.h"
#include "runtime/com/component_categories_manager.h"
#include "runtime/com/module_table.h"
#include "runtime/com/reg_key.h"

namespace comrt::com {
namespace {

// The key and its value come from one state of the registry.
HRESULT InprocServerPath(REFCLSID clsid, std::string* path) {
  const comrt::RegistrySnapshot snapshot;
  RegKey key;
  if (key.Open(HKEY_CLASSES_ROOT, u"CLSID\\" + GuidText(clsid) + u"\\InprocServer32") !=
      ERROR_SUCCESS) {
    return REGDB_E_CLASSNOTREG;
  }
  DWORD type = 0;
  const std::optional<std::u16string> text = key.ReadString(nullptr, &type);
  if (!text) return REGDB_E_CLASSNOTREG;
  const std::optional<std::string> utf8 = comrt::FileNameFromUtf16(*text);
  if (!utf8 || utf8->empty()) return CO_E_DLLNOTFOUND;
  *path = type == REG_EXPAND_SZ ? ExpandEnvironment(*utf8) : *utf8;
  return S_OK;
}

}  // namespace
}  // namespace comrt::com

using namespace comrt::com;

COMRT_API HRESULT CoGetClassObject(REFCLSID clsid, DWORD clsctx, COSERVERINFO* /*server*/,
                                   REFIID riid, void** ppv) {
  if (ppv == nullptr) return E_INVALIDARG;
  *ppv = nullptr;
  // Only in-process servers exist here; other contexts find no registered server.
  if ((clsctx & CLSCTX_INPROC_SERVER) == 0) return REGDB_E_CLASSNOTREG;
  if (clsid == CLSID_StdComponentCategoriesMgr) return GetCategoriesManagerClassObject(riid, ppv);
  std::string path;
  const HRESULT hr = InprocServerPath(clsid, &path);
  if (FAILED(hr)) return hr;
  return ModuleTable::Instance().GetClassObject(path, clsid, riid, ppv);
}

COMRT_API HRESULT CoCreateInstance(REFCLSID clsid, IUnknown* outer, DWORD clsctx, REFIID riid,
                                   void** ppv) {
  if (ppv == nullptr) return E_INVALIDARG;
  *ppv = nullptr;
  comrt::ComPtr<IClassFactory> factory;
  const HRESULT hr = CoGetClassObject(clsid, clsctx, nullptr, IID_IClassFactory, factory.PutVoid());
  if (FAILED(hr)) return hr;
  if (!factory) return E_UNEXPECTED;
  return factory->CreateInstance(outer, riid, ppv);
}

COMRT_API void CoFreeUnusedLibraries() { ModuleTable::Instance().FreeUnused(); }
