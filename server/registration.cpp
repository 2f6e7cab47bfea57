#include "server/registration.h"

#include <string>

#include "comrt/bstr.h"
#include "comrt/com.h"
#include "comrt/com_ptr.h"
#include "comrt/comcat.h"
#include "comrt/registrar.h"
#include "comrt/registry.h"
#include "comrt/rpcproxy.h"
#include "comrt/typelib.h"
#include "platform/wide_name.h"
#include "server/class_table.h"
#include "server/module_identity.h"
#include "server/proxy_stub.h"
#include "vximgio/vximgio.h"

namespace vx {

namespace {

constexpr LCID kDefaultLocale = 0x800;

struct CategoryMember {
  const CLSID* clsid;
  const CATID* catid;
};

// The order in which the memberships are written and withdrawn.
constexpr CategoryMember kMembers[] = {
    {&CLSID_BitmapImageImportCreator, &CATID_ImageImport},
    {&CLSID_JpegImageImportCreator, &CATID_ImageImport},
    {&CLSID_TargaImageImportCreator, &CATID_ImageImport},
    {&CLSID_PngImageImportCreator, &CATID_ImageImport},
    {&CLSID_TargaExport, &CATID_ImageExport},
    {&CLSID_BitmapExport, &CATID_ImageExport},
    {&CLSID_JpegExport, &CATID_ImageExport},
    {&CLSID_PngExport, &CATID_ImageExport},
};

// The script text needs every single quote of the path doubled.
std::string QuotedForScript(const std::string& path) {
  std::string out;
  for (char c : path) {
    out += c;
    if (c == '\'') out += '\'';
  }
  return out;
}

HRESULT RunScripts(bool doRegister, const std::string& modulePath) {
  const std::string quoted = QuotedForScript(modulePath);
  const COMRT_REPLACEMENT replacements[] = {{"MODULE", quoted.c_str()}};
  const HINSTANCE module = ModuleHandle();
  for (size_t i = 0; i < ClassTableSize(); ++i) {
    const HRESULT hr = ComrtUpdateRegistryFromResource(module, ClassTable()[i].registryScript,
                                                       doRegister ? TRUE : FALSE, replacements, 1);
    if (FAILED(hr)) return hr;
  }
  return S_OK;
}

// Loaded from the module itself, or else from the .tlb file beside it.
HRESULT LoadModuleTypeLib(const std::u16string& path, comrt::ComPtr<ITypeLib>& lib) {
  HRESULT hr = LoadTypeLib(path.c_str(), lib.Put());
  if (SUCCEEDED(hr)) return hr;
  const size_t slash = path.find_last_of(u'/');
  const size_t dot = path.find_last_of(u'.');
  std::u16string tlb = path;
  if (dot != std::u16string::npos && (slash == std::u16string::npos || dot > slash))
    tlb.resize(dot);
  tlb += u".tlb";
  return LoadTypeLib(tlb.c_str(), lib.Put());
}

HRESULT RegisterModuleTypeLib(const std::u16string& path) {
  comrt::ComPtr<ITypeLib> lib;
  const HRESULT hr = LoadModuleTypeLib(path, lib);
  if (FAILED(hr)) return hr;
  return RegisterTypeLib(lib.Get(), path.c_str(), nullptr);
}

bool InClassTable(REFCLSID clsid) { return FindClassEntry(clsid) != nullptr; }

HRESULT WithdrawMembership(ICatRegister* reg, REFCLSID clsid, CATID catid) {
  HRESULT hr = reg->UnRegisterClassImplCategories(clsid, 1, &catid);
  if (FAILED(hr)) return hr;
  comrt::ComPtr<ICatInformation> info;
  hr = reg->QueryInterface(IID_ICatInformation, info.PutVoid());
  if (FAILED(hr)) return hr;
  comrt::ComPtr<IEnumGUID> members;
  hr = info->EnumClassesOfCategories(1, &catid, 0, nullptr, members.Put());
  if (FAILED(hr)) return hr;
  CLSID member{};
  ULONG fetched = 0;
  if (members->Next(1, &member, &fetched) == S_FALSE) {
    hr = reg->UnRegisterCategories(1, &catid);
    if (FAILED(hr)) return hr;
  }
  return S_OK;
}

}  // namespace

HRESULT RegisterCategory(bool doRegister, REFCLSID clsid, REFCATID catid) {
  comrt::ComPtr<ICatRegister> reg;
  HRESULT hr = CoCreateInstance(CLSID_StdComponentCategoriesMgr, nullptr, CLSCTX_ALL,
                                IID_ICatRegister, reg.PutVoid());
  if (FAILED(hr)) return hr;
  const char16_t* description = nullptr;
  if (catid == CATID_ImageImport) {
    description = u"ZUZavez Import Component Category";
  } else if (catid == CATID_ImageExport) {
    description = u"ZUZavez Export Component Category";
  } else {
    return E_FAIL;
  }
  CATEGORYINFO info{};
  info.catid = catid;
  info.lcid = kDefaultLocale;
  std::char_traits<char16_t>::copy(info.szDescription, description,
                                   std::char_traits<char16_t>::length(description) + 1);
  if (!doRegister) return WithdrawMembership(reg.Get(), clsid, catid);
  hr = reg->RegisterCategories(1, &info);
  if (FAILED(hr)) return hr;
  CATID member = catid;
  return reg->RegisterClassImplCategories(clsid, 1, &member);
}

namespace {

HRESULT RegisterAll() {
  try {
    const std::string path = ModulePath();
    if (path.empty()) return E_FAIL;
    HRESULT hr = NdrDllRegisterProxy(ModuleHandle(), kProxyFileList, &CLSID_PSFactoryBuffer);
    if (FAILED(hr)) return hr;
    hr = RunScripts(true, path);
    if (FAILED(hr)) return hr;
    hr = RegisterModuleTypeLib(Utf8ToWide(path));
    if (FAILED(hr)) return hr;
    for (const CategoryMember& m : kMembers) {
      // Classes that the table does not serve stay out of their category.
      if (!InClassTable(*m.clsid)) continue;
      hr = RegisterCategory(true, *m.clsid, *m.catid);
      if (FAILED(hr)) return hr;
    }
    return S_OK;
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
}

// Every step runs whatever the earlier ones gave; the first failure is the result.
HRESULT UnregisterAll() {
  try {
    HRESULT first = NdrDllUnregisterProxy(ModuleHandle(), kProxyFileList, &CLSID_PSFactoryBuffer);
    const auto note = [&first](HRESULT hr) {
      if (SUCCEEDED(first)) first = hr;
    };
    note(RunScripts(false, ModulePath()));
    for (const CategoryMember& m : kMembers) {
      if (InClassTable(*m.clsid)) note(RegisterCategory(false, *m.clsid, *m.catid));
    }
    return first;
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
}

}  // namespace

// The whole registration is one registry transaction: another process sees all of it or
// none, and a registration that fails part way leaves nothing behind.
HRESULT RegisterServer() {
  comrt::RegistryBatch batch;
  if (batch.Status() != ERROR_SUCCESS) return HRESULT_FROM_WIN32(batch.Status());
  const HRESULT hr = RegisterAll();
  if (FAILED(hr)) return hr;  // the batch rolls back
  const LSTATUS committed = batch.Commit();
  return committed == ERROR_SUCCESS ? S_OK : HRESULT_FROM_WIN32(committed);
}

// One transaction as well. A registry that cannot be written (a read-only medium, an
// immutable file) is reported, as is a step that failed, although the others still ran and are
// kept.
HRESULT UnregisterServer() {
  comrt::RegistryBatch batch;
  if (batch.Status() != ERROR_SUCCESS) return HRESULT_FROM_WIN32(batch.Status());
  const HRESULT hr = UnregisterAll();
  const LSTATUS committed = batch.Commit();
  return committed == ERROR_SUCCESS ? hr : HRESULT_FROM_WIN32(committed);
}

}  // namespace vx
