// The module's adapters to the registry, the component categories manager and class
// creation. The format-list rules read through these interfaces, so that they run against a
// fake in tests as well as against the runtime.
#pragma once

#include "comrt/comcat.h"
#include "comrt/registry.h"

namespace vx {

class RegistryApi {
 public:
  virtual ~RegistryApi() = default;
  virtual LONG OpenKey(HKEY parent, LPCWSTR subKey, REGSAM sam, HKEY* result) = 0;
  virtual LONG QueryValue(HKEY key, LPCWSTR valueName, DWORD* type, BYTE* data, DWORD* cbData) = 0;
  virtual LONG EnumValue(HKEY key, DWORD index, LPWSTR valueName, DWORD* cchValueName, DWORD* type,
                         BYTE* data, DWORD* cbData) = 0;
  virtual LONG CloseKey(HKEY key) = 0;
  // Reads between the two come from one state of the registry, whatever other processes
  // register meanwhile. A registry that never changes under its reader needs neither.
  virtual LONG BeginSnapshot() { return ERROR_SUCCESS; }
  virtual void EndSnapshot() {}

  // A snapshot for a scope; reads go on without one when it cannot begin.
  class Snapshot {
   public:
    explicit Snapshot(RegistryApi& registry)
        : registry_(registry), held_(registry.BeginSnapshot() == ERROR_SUCCESS) {}
    ~Snapshot() {
      if (held_) registry_.EndSnapshot();
    }
    Snapshot(const Snapshot&) = delete;
    Snapshot& operator=(const Snapshot&) = delete;

   private:
    RegistryApi& registry_;
    bool held_;
  };
};

class CategoryApi {
 public:
  virtual ~CategoryApi() = default;
  // The member classes of one implemented category, through the categories manager.
  virtual HRESULT EnumClassesOfCategory(REFCATID category, IEnumGUID** classes) = 0;
};

class ClassApi {
 public:
  virtual ~ClassApi() = default;
  // Creates clsid as an in-process server object answering riid.
  virtual HRESULT Create(REFCLSID clsid, REFIID riid, void** ppv) = 0;
};

// The runtime's registry, categories manager and CoCreateInstance.
RegistryApi& SystemRegistry();
CategoryApi& SystemCategories();
ClassApi& SystemClasses();

}  // namespace vx
