// What every module's server does with its own description: serve class objects (its
// proxy/stub's factory first), answer whether it may be unloaded, and register and unregister
// itself (the proxy/stub, each class's registrar script, the type library, and the format
// classes' category memberships).
#pragma once

#include <cstddef>

#include "comrt/comcat.h"
#include "object/class_object_cache.h"
#include "object/proxy_stub_table.h"

namespace vx {

// A format class's membership of an image category, with the category's description.
struct CategoryMember {
  const CLSID* clsid;
  const CATID* catid;
  const char16_t* description;
};

struct ModuleServer {
  template <size_t N>
  ModuleServer(const ClassObjectCache& classes, ProxyStub& proxy,
               const CategoryMember (&members)[N])
      : classes(classes),
        proxyFiles(proxy.files()),
        proxyClsid(proxy.factoryClsid()),
        proxyBuffer(proxy.buffer()),
        members(members),
        memberCount(N) {}

  const ClassObjectCache& classes;
  const ProxyFileInfo* const* proxyFiles;
  const CLSID* proxyClsid;
  CStdPSFactoryBuffer* proxyBuffer;
  const CategoryMember* members;  // in the order they are written and withdrawn
  size_t memberCount;
};

// DllGetClassObject: the proxy/stub factory, else the class table's cached class object
// (CLASS_E_CLASSNOTAVAILABLE for a class it does not serve).
HRESULT ServeClassObject(const ModuleServer& server, REFCLSID clsid, REFIID riid, void** ppv);

// DllCanUnloadNow: S_OK when neither the proxy/stub nor any object, extra class-object
// reference or server lock holds the module.
HRESULT AnswerCanUnloadNow(const ModuleServer& server);

// DllRegisterServer, as one registry transaction: another process sees all of it or none, and
// a registration that fails part way leaves nothing behind. S_OK, or the first failure.
HRESULT RegisterModule(const ModuleServer& server);

// DllUnregisterServer, as one transaction too: removes what RegisterModule wrote, except the
// type library. S_OK, or the first failure (a registry that cannot be written, a step that
// failed while the others still ran).
HRESULT UnregisterModule(const ModuleServer& server);

// Adds clsid to (or withdraws it from) category catid, writing the category with its
// description first. Withdrawing the last member removes the category, so the categories stay
// as long as another module's classes are in them.
HRESULT RegisterCategoryMember(bool doRegister, const CategoryMember& member);

}  // namespace vx
