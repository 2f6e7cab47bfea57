// The proxy/stub stand-ins: registry data and the factory reference count. The factory
// object answers IPSFactoryBuffer, but makes no proxies or stubs, since every object here
// is reached in-process.
#include <atomic>
#include <memory>
#include <new>
#include <string>

#include "comrt/alloc.h"
#include "comrt/resources.h"
#include "comrt/rpcproxy.h"
#include "runtime/base/text_convert.h"
#include "runtime/registrar/registry_writer.h"

namespace {

// Supplies a module's proxy/stub class object and keeps its registry entries. NdrDllGetClassObject
// hands out a PSFactory tied to the caller's buffer, and NdrDllCanUnloadNow answers from the
// reference count that those factories keep there. Registration and unregistration walk the same
// interface list, so the Interface and CLSID keys that one writes are the keys the other removes.
class PSFactory final : public IPSFactoryBuffer {
 public:
  explicit PSFactory(CStdPSFactoryBuffer* buffer) : buffer_(buffer) {}

  HRESULT QueryInterface(REFIID riid, void** ppv) override {
    if (ppv == nullptr) return E_POINTER;
    if (riid == IID_IUnknown || riid == IID_IPSFactoryBuffer) {
      *ppv = static_cast<IPSFactoryBuffer*>(this);
      AddRef();
      return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  // Every factory object also counts in the module's buffer, which NdrDllCanUnloadNow reads;
  // each object is freed by its own count, since several may be alive at once.
  ULONG AddRef() override {
    __atomic_add_fetch(&buffer_->RefCount, 1, __ATOMIC_ACQ_REL);
    return ++count_;
  }
  ULONG Release() override {
    __atomic_sub_fetch(&buffer_->RefCount, 1, __ATOMIC_ACQ_REL);
    // The result is kept in a local because count_ no longer exists once the object has deleted
    // itself.
    const ULONG left = --count_;
    if (left == 0) delete this;
    return left;
  }
  // The out pointers are cleared before failing, so a caller that ignores the result finds null
  // and not a stale pointer.
  HRESULT CreateProxy(IUnknown*, REFIID, void** proxy, void** ppv) override {
    if (proxy != nullptr) *proxy = nullptr;
    if (ppv != nullptr) *ppv = nullptr;
    return E_NOTIMPL;
  }
  HRESULT CreateStub(REFIID, IUnknown*, void** stub) override {
    if (stub != nullptr) *stub = nullptr;
    return E_NOTIMPL;
  }

 private:
  CStdPSFactoryBuffer* buffer_;
  // Starts at zero, so whoever creates a factory must call AddRef before anything that could
  // release it.
  std::atomic<ULONG> count_{0};
};

std::u16string GuidText(REFGUID guid) {
  // A GUID in registry form takes 38 characters (32 hex digits, 4 hyphens, 2 braces) and the
  // closing zero makes 39.
  char16_t text[39];
  StringFromGUID2(guid, text, 39);
  return text;
}

std::u16string ModulePath(HMODULE module) {
  char* path = ComrtModuleFileName(module);
  if (path == nullptr) return {};
  std::u16string wide = comrt::FileNameToUtf16(path);
  CoTaskMemFree(path);
  return wide;
}

// Calls fn for each interface of a null-terminated list of files and stops at the first result
// that is not ERROR_SUCCESS, which it returns. With files of 2 and 3 interfaces, a failure on the
// second file's first interface ends the walk after three calls. A null list counts as success.
template <class Fn>
LONG ForEachInterface(const ProxyFileInfo* const* files, Fn fn) {
  for (; files != nullptr && *files != nullptr; ++files) {
    const ProxyFileInfo& file = **files;
    for (ULONG i = 0; i < file.count; ++i) {
      const LONG rc = fn(file, i);
      if (rc != ERROR_SUCCESS) return rc;
    }
  }
  return ERROR_SUCCESS;
}

LONG RegisterInterface(const ProxyFileInfo& file, ULONG i, const std::u16string& clsidText) {
  const std::u16string key = u"Interface\\" + GuidText(*file.interfaces[i]);
  const auto name = comrt::Utf8ToUtf16(file.names != nullptr ? file.names[i] : "");
  // The old key goes first, so values and subkeys of an earlier registration, such as a NumMethods
  // that is no longer supplied, do not survive beside the new ones.
  LONG rc = comrt::DeleteKeyTree(HKEY_CLASSES_ROOT, key);
  if (rc == ERROR_SUCCESS)
    rc = comrt::SetStringValue(HKEY_CLASSES_ROOT, key, u"", name ? *name : u"");
  if (rc == ERROR_SUCCESS && file.methodCounts != nullptr) {
    rc = comrt::SetStringValue(HKEY_CLASSES_ROOT, key + u"\\NumMethods", u"",
                               comrt::Utf8ToUtf16(std::to_string(file.methodCounts[i])).value());
  }
  if (rc == ERROR_SUCCESS) {
    // Links the interface to the class whose CLSID key NdrDllRegisterProxy writes after the walk.
    rc = comrt::SetStringValue(HKEY_CLASSES_ROOT, key + u"\\ProxyStubClsid32", u"", clsidText);
  }
  return rc;
}

}  // namespace

COMRT_API HRESULT NdrDllGetClassObject(REFCLSID rclsid, REFIID riid, void** ppv,
                                       const ProxyFileInfo* const*, const CLSID* pclsid,
                                       CStdPSFactoryBuffer* buffer) {
  if (ppv == nullptr) return E_POINTER;
  *ppv = nullptr;
  if (pclsid == nullptr || buffer == nullptr || rclsid != *pclsid) return CLASS_E_CLASSNOTAVAILABLE;
  auto* factory = new (std::nothrow) PSFactory(buffer);
  if (factory == nullptr) return E_OUTOFMEMORY;
  // This reference keeps the factory alive during the query. On success the count goes 1, 2, then
  // 1, leaving the caller's reference; on an unsupported riid it goes from 1 to 0 and the Release
  // below frees the factory.
  factory->AddRef();
  const HRESULT hr = factory->QueryInterface(riid, ppv);
  factory->Release();
  return hr;
}

COMRT_API HRESULT NdrDllCanUnloadNow(CStdPSFactoryBuffer* buffer) {
  // Without a buffer no factory can have been made, so there is nothing to keep the module loaded.
  if (buffer == nullptr) return S_OK;
  return __atomic_load_n(&buffer->RefCount, __ATOMIC_ACQUIRE) == 0 ? S_OK : S_FALSE;
}

COMRT_API HRESULT NdrDllRegisterProxy(HMODULE module, const ProxyFileInfo* const* proxyFileList,
                                      const CLSID* pclsid) {
  if (pclsid == nullptr || proxyFileList == nullptr) return E_INVALIDARG;
  try {
    // The path is found before the first registry change, so an unknown module leaves the registry
    // untouched.
    const std::u16string path = ModulePath(module);
    if (path.empty()) return E_HANDLE;
    const std::u16string clsidText = GuidText(*pclsid);
    LONG rc = ForEachInterface(proxyFileList, [&](const ProxyFileInfo& file, ULONG i) {
      return RegisterInterface(file, i, clsidText);
    });
    const std::u16string classKey = u"CLSID\\" + clsidText;
    // From here each write runs only if everything before it succeeded, so rc holds the first
    // failure.
    if (rc == ERROR_SUCCESS)
      rc = comrt::SetStringValue(HKEY_CLASSES_ROOT, classKey, u"", u"PSFactoryBuffer");
    const std::u16string server = classKey + u"\\InprocServer32";
    if (rc == ERROR_SUCCESS) rc = comrt::SetStringValue(HKEY_CLASSES_ROOT, server, u"", path);
    if (rc == ERROR_SUCCESS)
      rc = comrt::SetStringValue(HKEY_CLASSES_ROOT, server, u"ThreadingModel", u"Both");
    return comrt::RegistryResult(rc);
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
}

COMRT_API HRESULT NdrDllUnregisterProxy(HMODULE, const ProxyFileInfo* const* proxyFileList,
                                        const CLSID* pclsid) {
  if (pclsid == nullptr || proxyFileList == nullptr) return E_INVALIDARG;
  try {
    LONG rc = ForEachInterface(proxyFileList, [](const ProxyFileInfo& file, ULONG i) {
      return comrt::DeleteKeyTree(HKEY_CLASSES_ROOT,
                                  u"Interface\\" + GuidText(*file.interfaces[i]));
    });
    // The class key is deleted even when the walk stopped early, but the earlier error is the one
    // reported: an rc of 5 stays 5 whatever classRc is, while an rc of 0 gives way to classRc.
    const LONG classRc = comrt::DeleteKeyTree(HKEY_CLASSES_ROOT, u"CLSID\\" + GuidText(*pclsid));
    if (rc == ERROR_SUCCESS) rc = classRc;
    return comrt::RegistryResult(rc);
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
}
