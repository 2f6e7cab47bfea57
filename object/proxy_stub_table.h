// A module's proxy/stub as the runtime's Ndr entry points take it: the interfaces it publishes,
// each with its name and method count (IUnknown's three included), the class identifier of its
// factory, and the factory's count, which keeps the module loaded while a factory is alive.
#pragma once

#include <cstddef>

#include "comrt/rpcproxy.h"

namespace vx {

struct ProxyInterface {
  const IID* iid;
  const char* name;
  USHORT methodCount;
};

// What the module server reads; the arrays live in the ProxyStubTable below.
class ProxyStub {
 public:
  ProxyStub(const ProxyStub&) = delete;
  ProxyStub& operator=(const ProxyStub&) = delete;

  const ProxyFileInfo* const* files() const { return files_; }
  const CLSID* factoryClsid() const { return &factoryClsid_; }
  CStdPSFactoryBuffer* buffer() { return &buffer_; }

 protected:
  constexpr ProxyStub(const ProxyFileInfo* file, const CLSID& factoryClsid)
      : files_{file, nullptr}, factoryClsid_(factoryClsid), buffer_{0, files_} {}

 private:
  const ProxyFileInfo* files_[2];  // one proxy file, then the list's end
  CLSID factoryClsid_;
  CStdPSFactoryBuffer buffer_;
};

// The proxy/stub of N interfaces, whose factory is known by factoryClsid (by custom, the
// identifier of the first interface). Kept in static storage: it points into itself.
template <size_t N>
class ProxyStubTable : public ProxyStub {
 public:
  constexpr ProxyStubTable(const ProxyInterface (&interfaces)[N], const CLSID& factoryClsid)
      : ProxyStub(&file_, factoryClsid), file_{iids_, names_, counts_, N} {
    for (size_t i = 0; i < N; ++i) {
      iids_[i] = interfaces[i].iid;
      names_[i] = interfaces[i].name;
      counts_[i] = interfaces[i].methodCount;
    }
  }

 private:
  const IID* iids_[N] = {};
  const char* names_[N] = {};
  USHORT counts_[N] = {};
  ProxyFileInfo file_;
};

}  // namespace vx
