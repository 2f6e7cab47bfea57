// Reference counting shared by the runtime's own objects.
#pragma once

#include <algorithm>
#include <atomic>
#include <initializer_list>

#include "comrt/unknown.h"

namespace comrt {

// Implements AddRef and Release over Interface; the object starts with one reference.
template <class Interface>
class RefCounted : public Interface {
 public:
  ULONG AddRef() override { return refs_.fetch_add(1, std::memory_order_relaxed) + 1; }
  ULONG Release() override {
    const ULONG left = refs_.fetch_sub(1, std::memory_order_acq_rel) - 1;
    if (left == 0) delete this;
    return left;
  }

 protected:
  RefCounted() = default;
  virtual ~RefCounted() = default;

  // Answers IUnknown and every interface in ids with this object.
  HRESULT AnswerQuery(REFIID riid, void** ppv, std::initializer_list<IID> ids) {
    if (ppv == nullptr) return E_POINTER;
    *ppv = nullptr;
    if (riid == IID_IUnknown || std::find(ids.begin(), ids.end(), riid) != ids.end()) {
      *ppv = static_cast<Interface*>(this);
      AddRef();
      return S_OK;
    }
    return E_NOINTERFACE;
  }

 private:
  std::atomic<ULONG> refs_{1};
};

}  // namespace comrt
