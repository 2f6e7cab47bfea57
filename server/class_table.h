// The module's class table: one entry per creatable class, in registration order, each with
// its class object created on first request and cached until the module is unloaded.
#pragma once

#include "object/class_factory.h"

namespace vx {

struct ClassEntry {
  const CLSID* clsid;
  InstanceCreator create;
  const char* name;     // class name
  UINT registryScript;  // id of its registrar script resource
};

// The entries in table order, and their count.
const ClassEntry* ClassTable();
size_t ClassTableSize();

// The entry of clsid, or null.
const ClassEntry* FindClassEntry(REFCLSID clsid);

// The cached class object of clsid (created under the class-table lock on first use), or
// null when the table does not serve clsid or the object cannot be made. The cache keeps
// its own reference.
ClassFactory* CachedClassObject(REFCLSID clsid);

// Releases every cached class object (module unload).
void ReleaseClassObjects();

}  // namespace vx
