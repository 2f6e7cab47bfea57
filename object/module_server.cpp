/*
 * Carries out the module's server duties from a ModuleServer description. Class requests go to the
 * proxy/stub code and then to the class table, and the unload answer joins the proxy/stub's state
 * with the module's lock count. Registering and unregistering each open a RegistryBatch before the
 * first write and run their steps inside it. They differ on failure: registering stops and never
 * commits, while unregistering carries on and commits what was done.
 */
#include "object/module_server.h"

#include <new>
#include <string>

#include "comrt/bstr.h"
#include "comrt/com.h"
#include "comrt/com_ptr.h"
#include "comrt/registrar.h"
#include "comrt/registry.h"
#include "comrt/typelib.h"
#include "object/module_identity.h"
#include "object/module_lock.h"
#include "platform/wide_name.h"

namespace vx {

namespace {

constexpr LCID kDefaultLocale = 0x800;

// The script text needs every single quote of the path doubled.
std::string QuotedForScript(const std::string& path) {
  // For example, /opt/o'k/m.so becomes /opt/o''k/m.so, and a path without quotes comes back
  // unchanged.
  std::string out;
  for (char c : path) {
    out += c;
    if (c == '\'') out += '\'';
  }
  return out;
}

// Runs each class's script with MODULE replaced by the quoted path; doRegister chooses between
// adding and removing. The quoted string must outlive the loop, because the replacement holds only
// a pointer into it.
HRESULT RunScripts(const ClassObjectCache& classes, bool doRegister, const std::string& path) {
  const std::string quoted = QuotedForScript(path);
  const COMRT_REPLACEMENT replacements[] = {{"MODULE", quoted.c_str()}};
  const HINSTANCE module = ModuleHandle();
  for (const ClassEntry& entry : classes) {
    const HRESULT hr = ComrtUpdateRegistryFromResource(module, entry.registryScript,
                                                       doRegister ? TRUE : FALSE, replacements, 1);
    // The first script that fails ends the loop, and its code is the result.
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
  // A dot counts as the start of an extension only after the last slash. /opt/a.b/m.so becomes
  // /opt/a.b/m.tlb, while /opt/a.b/m has its last dot in the directory name, so it is kept whole
  // and becomes /opt/a.b/m.tlb too.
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

// Takes the class out first and then asks whether the category has members left, since the class
// itself would otherwise still be found. With two classes in a category, the first withdrawal
// finds the other one and keeps the category; the second finds none and removes it.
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
  // S_FALSE means that fewer than the one requested class came back, so the category is empty. Any
  // other result leaves the category in place.
  if (members->Next(1, &member, &fetched) == S_FALSE) {
    hr = reg->UnRegisterCategories(1, &catid);
    if (FAILED(hr)) return hr;
  }
  return S_OK;
}

// Stops at the first failure and undoes nothing itself; it relies on the batch that RegisterModule
// holds open to drop the steps already done.
HRESULT RegisterAll(const ModuleServer& server) {
  try {
    const std::string path = ModulePath();
    // The scripts and the type library both need the path, so nothing is written without one.
    if (path.empty()) return E_FAIL;
    HRESULT hr = NdrDllRegisterProxy(ModuleHandle(), server.proxyFiles, server.proxyClsid);
    if (FAILED(hr)) return hr;
    hr = RunScripts(server.classes, true, path);
    if (FAILED(hr)) return hr;
    hr = RegisterModuleTypeLib(Utf8ToWide(path));
    if (FAILED(hr)) return hr;
    for (size_t i = 0; i < server.memberCount; ++i) {
      const CategoryMember& m = server.members[i];
      // Classes that the table does not serve stay out of their category.
      if (server.classes.Find(*m.clsid) == nullptr) continue;
      hr = RegisterCategoryMember(true, m);
      if (FAILED(hr)) return hr;
    }
    return S_OK;
  } catch (const std::bad_alloc&) {
    // Building the strings can throw, and the exception is turned into a code here so that callers
    // only have to handle an HRESULT.
    return E_OUTOFMEMORY;
  }
}

// Every step runs whatever the earlier ones gave; the first failure is the result.
HRESULT UnregisterAll(const ModuleServer& server) {
  try {
    HRESULT first = NdrDllUnregisterProxy(ModuleHandle(), server.proxyFiles, server.proxyClsid);
    // Keeps the earliest failure: results of S_OK, E_FAIL and E_ACCESSDENIED in that order leave
    // E_FAIL.
    const auto note = [&first](HRESULT hr) {
      if (SUCCEEDED(first)) first = hr;
    };
    note(RunScripts(server.classes, false, ModulePath()));
    for (size_t i = 0; i < server.memberCount; ++i) {
      const CategoryMember& m = server.members[i];
      // The same test as in registration, so a class that was never put into its category is not
      // withdrawn from it.
      if (server.classes.Find(*m.clsid) != nullptr) note(RegisterCategoryMember(false, m));
    }
    return first;
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
}

}  // namespace

// Anything but S_OK from the proxy/stub code sends the request on to the class table, with *ppv
// cleared first so that a failure does not leave an old pointer behind.
HRESULT ServeClassObject(const ModuleServer& server, REFCLSID clsid, REFIID riid, void** ppv) {
  if (ppv == nullptr) return E_POINTER;
  // The proxy/stub factory is served first, as the generated code expects.
  if (NdrDllGetClassObject(clsid, riid, ppv, server.proxyFiles, server.proxyClsid,
                           server.proxyBuffer) == S_OK) {
    return S_OK;
  }
  *ppv = nullptr;
  // Asked separately from ClassObject so that an unknown class and a class object that could not
  // be made give different codes.
  if (server.classes.Find(clsid) == nullptr) return CLASS_E_CLASSNOTAVAILABLE;
  ClassFactory* factory = server.classes.ClassObject(clsid);
  if (factory == nullptr) return E_OUTOFMEMORY;
  return factory->QueryInterface(riid, ppv);
}

HRESULT AnswerCanUnloadNow(const ModuleServer& server) {
  // The proxy/stub buffer is asked on its own, as well as the module's lock count; either one can
  // keep the module loaded.
  if (NdrDllCanUnloadNow(server.proxyBuffer) != S_OK) return S_FALSE;
  return ModuleLockCount() == 0 ? S_OK : S_FALSE;
}

HRESULT RegisterCategoryMember(bool doRegister, const CategoryMember& member) {
  comrt::ComPtr<ICatRegister> reg;
  HRESULT hr = CoCreateInstance(CLSID_StdComponentCategoriesMgr, nullptr, CLSCTX_ALL,
                                IID_ICatRegister, reg.PutVoid());
  if (FAILED(hr)) return hr;
  if (!doRegister) return WithdrawMembership(reg.Get(), *member.clsid, *member.catid);
  CATEGORYINFO info{};
  info.catid = *member.catid;
  info.lcid = kDefaultLocale;
  // The added 1 copies the terminating zero. The description and its zero have to fit in
  // szDescription, since the length is taken from the description alone.
  std::char_traits<char16_t>::copy(info.szDescription, member.description,
                                   std::char_traits<char16_t>::length(member.description) + 1);
  hr = reg->RegisterCategories(1, &info);
  if (FAILED(hr)) return hr;
  CATID catid = *member.catid;
  return reg->RegisterClassImplCategories(*member.clsid, 1, &catid);
}

HRESULT RegisterModule(const ModuleServer& server) {
  comrt::RegistryBatch batch;
  if (batch.Status() != ERROR_SUCCESS) return HRESULT_FROM_WIN32(batch.Status());
  const HRESULT hr = RegisterAll(server);
  if (FAILED(hr)) return hr;  // the batch rolls back
  const LSTATUS committed = batch.Commit();
  // Registry codes are not HRESULTs and are converted: access denied, 5, becomes 0x80070005.
  return committed == ERROR_SUCCESS ? S_OK : HRESULT_FROM_WIN32(committed);
}

// One transaction as well. A registry that cannot be written (a read-only medium, an
// immutable file) is reported, as is a step that failed, although the others still ran and are
// kept.
HRESULT UnregisterModule(const ModuleServer& server) {
  comrt::RegistryBatch batch;
  if (batch.Status() != ERROR_SUCCESS) return HRESULT_FROM_WIN32(batch.Status());
  const HRESULT hr = UnregisterAll(server);
  // Committed even when hr is a failure, so that the removals that worked are kept.
  const LSTATUS committed = batch.Commit();
  // A failed commit takes precedence over the failure of a step.
  return committed == ERROR_SUCCESS ? hr : HRESULT_FROM_WIN32(committed);
}

}  // namespace vx
