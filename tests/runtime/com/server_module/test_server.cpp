// An in-process server with the entry points class activation relies on. Kept free of
// statics with destructors so that it can be unloaded.
#include "tests/runtime/com/server_module/test_server.h"

#include <dlfcn.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include "comrt/registry.h"
#include "comrt/unknown.h"

#define TEST_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

// One count for the whole module: live Thing objects, references on either factory and LockServer
// calls. DllCanUnloadNow reports S_OK only when it is zero.
std::atomic<int> lockCount{0};

class Thing final : public IUnknown {
 public:
  Thing() { ++lockCount; }
  HRESULT QueryInterface(REFIID riid, void** ppv) override {
    if (ppv == nullptr) return E_POINTER;
    if (riid == IID_IUnknown) {
      *ppv = this;
      AddRef();
      return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  ULONG AddRef() override { return ++refs_; }
  ULONG Release() override {
    // Works on the value this decrement produced, because another thread may change refs_ before
    // it could be read again.
    const ULONG left = --refs_;
    if (left == 0) {
      delete this;
      // Lowered after the delete, so the module does not report itself unused while the object is
      // still being destroyed.
      --lockCount;
    }
    return left;
  }

 private:
  // Starts at 1 for the creator, which CreateInstance gives back.
  std::atomic<ULONG> refs_{1};
};

// A static object that is not freed by its count, so references go straight into lockCount and
// keep the module loaded.
class Factory final : public IClassFactory {
 public:
  HRESULT QueryInterface(REFIID riid, void** ppv) override {
    if (ppv == nullptr) return E_POINTER;
    if (riid == IID_IUnknown || riid == IID_IClassFactory) {
      *ppv = this;
      AddRef();
      return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  // The added 1 keeps the result above zero while the factory is alive: with lockCount at 0,
  // AddRef returns 2 and the matching Release returns 1. The number also includes objects and
  // locks.
  ULONG AddRef() override { return static_cast<ULONG>(++lockCount + 1); }
  ULONG Release() override { return static_cast<ULONG>(--lockCount + 1); }
  HRESULT CreateInstance(IUnknown* outer, REFIID riid, void** ppv) override {
    if (ppv == nullptr) return E_POINTER;
    *ppv = nullptr;
    if (outer != nullptr) return CLASS_E_NOAGGREGATION;
    Thing* thing = new (std::nothrow) Thing();
    if (thing == nullptr) return E_OUTOFMEMORY;
    const HRESULT hr = thing->QueryInterface(riid, ppv);
    // Drops the creator's reference. After a successful query the count goes 1, 2, 1 and the
    // caller owns the object; after a failed one it goes 1, 0 and the object is deleted.
    thing->Release();
    return hr;
  }
  HRESULT LockServer(BOOL lock) override {
    lock ? ++lockCount : --lockCount;
    return S_OK;
  }
};

Factory thingFactory;
Factory otherFactory;

}  // namespace

TEST_EXPORT HRESULT DllGetClassObject(REFCLSID clsid, REFIID riid, void** ppv) {
  if (ppv == nullptr) return E_POINTER;
  *ppv = nullptr;
  if (clsid == CLSID_TestThing) return thingFactory.QueryInterface(riid, ppv);
  if (clsid == CLSID_TestOther) return otherFactory.QueryInterface(riid, ppv);
  return CLASS_E_CLASSNOTAVAILABLE;
}

TEST_EXPORT HRESULT DllCanUnloadNow() { return lockCount == 0 ? S_OK : S_FALSE; }

// Registration reaches the registry of whatever runtime the host loaded, found at run time
// so that this module links none.
TEST_EXPORT HRESULT DllRegisterServer() {
  if (std::getenv("TEST_SERVER_REFUSE") != nullptr) return E_FAIL;
  // RTLD_DEFAULT searches what the process has already loaded, so a host without the runtime gives
  // null here and E_UNEXPECTED below.
  auto create =
      reinterpret_cast<decltype(&RegCreateKeyExW)>(dlsym(RTLD_DEFAULT, "RegCreateKeyExW"));
  auto close = reinterpret_cast<decltype(&RegCloseKey)>(dlsym(RTLD_DEFAULT, "RegCloseKey"));
  if (create == nullptr || close == nullptr) return E_UNEXPECTED;
  HKEY key = nullptr;
  if (create(HKEY_CLASSES_ROOT, u"TestServer.Registered", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
             &key, nullptr) != ERROR_SUCCESS) {
    return SELFREG_E_CLASS;
  }
  close(key);
  return S_OK;
}

TEST_EXPORT HRESULT DllUnregisterServer() {
  auto remove = reinterpret_cast<decltype(&RegDeleteTreeW)>(dlsym(RTLD_DEFAULT, "RegDeleteTreeW"));
  if (remove == nullptr) return E_UNEXPECTED;
  const LONG rc = remove(HKEY_CLASSES_ROOT, u"TestServer.Registered");
  // A key that is already gone counts as success, so unregistering twice works.
  return rc == ERROR_SUCCESS || rc == ERROR_FILE_NOT_FOUND ? S_OK : SELFREG_E_CLASS;
}
