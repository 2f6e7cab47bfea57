// A module's creatable classes in registration order, each with its class object made on the
// first request and cached until the module is unloaded.
#pragma once

#include <atomic>
#include <cstddef>

#include "object/class_factory.h"

namespace vx {

struct ClassEntry {
  const CLSID* clsid;
  InstanceCreator create;
  const char* name;     // class name
  UINT registryScript;  // id of its registrar script resource
};

// Holds nothing that needs destroying, so that it still serves the module's unload, which
// runs after the static objects' destructors.
class ClassObjectCache {
 public:
  // One slot per entry keeps the entry's class object.
  template <size_t N>
  constexpr ClassObjectCache(const ClassEntry (&entries)[N], std::atomic<ClassFactory*> (&slots)[N])
      : entries_(entries), slots_(slots), count_(N) {}
  ClassObjectCache(const ClassObjectCache&) = delete;
  ClassObjectCache& operator=(const ClassObjectCache&) = delete;

  const ClassEntry* begin() const { return entries_; }
  const ClassEntry* end() const { return entries_ + count_; }

  // The entry of clsid, or null.
  const ClassEntry* Find(REFCLSID clsid) const;

  // The cached class object of clsid (created under the class-table lock on first use), or
  // null when the table does not serve clsid or the object cannot be made. The cache keeps its
  // own reference.
  ClassFactory* ClassObject(REFCLSID clsid) const;

  // Releases every cached class object (module unload).
  void Release() const;

 private:
  const ClassEntry* entries_;
  std::atomic<ClassFactory*>* slots_;
  size_t count_;
};

}  // namespace vx
