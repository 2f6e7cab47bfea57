// The object base of the module's component classes.
//
// An implementation class derives from ObjectRoot and its interfaces, and provides
//   void* FindInterface(REFIID riid);   // the interface pointer for riid, or null
//   HRESULT FinalConstruct();           // optional; its own construction step
// ComObject<Impl, Model> adds IUnknown: a non-delegating inner unknown that owns the count,
// and delegating methods that go to the outer object when aggregated. Every live object holds
// one module lock.
#pragma once

#include <atomic>
#include <new>
#include <type_traits>

#include "comrt/com.h"
#include "comrt/com_ptr.h"
#include "object/module_lock.h"

namespace vx {

// Atomic counts for the free-threaded classes, plain counts for apartment-model classes.
enum class CountModel { Atomic, Plain };

class ObjectRoot {
 public:
  ObjectRoot() { ModuleLock(); }
  ObjectRoot(const ObjectRoot&) = delete;
  ObjectRoot& operator=(const ObjectRoot&) = delete;
  virtual ~ObjectRoot() {
    if (marshaler_ != nullptr) marshaler_->Release();
    ModuleUnlock();
  }

  HRESULT FinalConstruct() { return S_OK; }

  // The object's identity: the outer object when aggregated.
  IUnknown* ControllingUnknown() const { return controlling_; }

 protected:
  // Aggregates the free-threaded marshaler; the object then answers IMarshal through it.
  HRESULT AggregateFreeThreadedMarshaler() {
    return CoCreateFreeThreadedMarshaler(controlling_, &marshaler_);
  }
  // For FindInterface: IMarshal is answered by the marshaler, when there is one.
  HRESULT QueryMarshaler(REFIID riid, void** ppv) const {
    if (marshaler_ == nullptr) return E_NOINTERFACE;
    return marshaler_->QueryInterface(riid, ppv);
  }

 private:
  template <class, CountModel>
  friend class ComObject;

  IUnknown* controlling_ = nullptr;
  IUnknown* marshaler_ = nullptr;
};

template <class Impl, CountModel Model>
class ComObject final : public Impl {
 public:
  template <class... Args>
  explicit ComObject(IUnknown* outer, Args&&... args) : Impl(std::forward<Args>(args)...) {
    this->controlling_ = outer != nullptr ? outer : &inner_;
  }

  HRESULT QueryInterface(REFIID riid, void** ppv) override {
    return this->controlling_->QueryInterface(riid, ppv);
  }
  ULONG AddRef() override { return this->controlling_->AddRef(); }
  ULONG Release() override { return this->controlling_->Release(); }

  IUnknown* InnerUnknown() { return &inner_; }

 private:
  struct Inner final : IUnknown {
    explicit Inner(ComObject* owner) : owner(owner) {}
    HRESULT QueryInterface(REFIID riid, void** ppv) override {
      return owner->InnerQuery(riid, ppv);
    }
    ULONG AddRef() override { return ++count; }
    ULONG Release() override {
      const ULONG left = --count;
      if (left == 0) delete owner;
      return left;
    }
    ComObject* owner;
    std::conditional_t<Model == CountModel::Atomic, std::atomic<ULONG>, ULONG> count{0};
  };

  HRESULT InnerQuery(REFIID riid, void** ppv) {
    if (ppv == nullptr) return E_POINTER;
    *ppv = nullptr;
    if (riid == IID_IUnknown) {
      *ppv = static_cast<IUnknown*>(&inner_);
      inner_.AddRef();
      return S_OK;
    }
    if (riid == IID_IMarshal) return this->QueryMarshaler(riid, ppv);
    void* found = this->FindInterface(riid);
    if (found == nullptr) return E_NOINTERFACE;
    *ppv = found;
    static_cast<IUnknown*>(found)->AddRef();
    return S_OK;
  }

  Inner inner_{this};
};

// Makes an object: outer given only for aggregation (then riid must be IUnknown), runs its
// construction step, and answers riid. A failure destroys the object.
template <class Impl, CountModel Model, class... Args>
HRESULT CreateComObject(IUnknown* outer, REFIID riid, void** ppv, Args&&... args) {
  if (ppv == nullptr) return E_POINTER;
  *ppv = nullptr;
  if (outer != nullptr && riid != IID_IUnknown) return CLASS_E_NOAGGREGATION;
  auto* object = new (std::nothrow) ComObject<Impl, Model>(outer, std::forward<Args>(args)...);
  if (object == nullptr) return E_OUTOFMEMORY;
  IUnknown* inner = object->InnerUnknown();
  inner->AddRef();
  HRESULT hr = object->FinalConstruct();
  if (SUCCEEDED(hr)) hr = inner->QueryInterface(riid, ppv);
  inner->Release();
  return hr;
}

// Makes a non-aggregated object and hands back its implementation with one reference.
template <class Impl, CountModel Model, class... Args>
HRESULT CreateComObject(comrt::ComPtr<IUnknown>& holder, Impl** impl, Args&&... args) {
  *impl = nullptr;
  auto* object = new (std::nothrow) ComObject<Impl, Model>(nullptr, std::forward<Args>(args)...);
  if (object == nullptr) return E_OUTOFMEMORY;
  IUnknown* inner = object->InnerUnknown();
  inner->AddRef();
  holder = comrt::ComPtr<IUnknown>::Attach(inner);
  const HRESULT hr = object->FinalConstruct();
  if (FAILED(hr)) {
    holder.Reset();
    return hr;
  }
  *impl = object;
  return S_OK;
}

// Instance creator for the class table: T names its count model as T::kCountModel.
template <class T>
HRESULT CreateInstanceOf(IUnknown* outer, REFIID riid, void** ppv) {
  return CreateComObject<T, T::kCountModel>(outer, riid, ppv);
}

}  // namespace vx
