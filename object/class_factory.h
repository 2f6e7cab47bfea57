// The standard class factory, bound to one class's instance creator. A cached class object
// holds no module lock by itself; every reference beyond the cache's own holds one.
#pragma once

#include <atomic>

#include "comrt/unknown.h"

namespace vx {

using InstanceCreator = HRESULT (*)(IUnknown* outer, REFIID riid, void** ppv);

class ClassFactory final : public IClassFactory {
 public:
  explicit ClassFactory(InstanceCreator creator) : creator_(creator) {}
  ClassFactory(const ClassFactory&) = delete;
  ClassFactory& operator=(const ClassFactory&) = delete;

  HRESULT QueryInterface(REFIID riid, void** ppv) override;
  ULONG AddRef() override;
  ULONG Release() override;
  HRESULT CreateInstance(IUnknown* outer, REFIID riid, void** ppv) override;
  HRESULT LockServer(BOOL lock) override;

 private:
  ~ClassFactory() = default;
  InstanceCreator creator_;
  std::atomic<ULONG> count_{1};  // the cache's own reference
};

}  // namespace vx
