// The free-threaded marshaler: an inner object, aggregated by its owner, that answers IMarshal
// by handing the raw interface pointer across apartments of one process.
#include <atomic>
#include <new>

#include "comrt/com.h"
#include "comrt/objidl.h"

namespace {

// Two 64-bit fields, the interface pointer and the marshal flags, so the record is 16 bytes
// whatever the pointer size.
constexpr DWORD kMarshalSize = sizeof(uint64_t) * 2;

// Has two identities. Its IMarshal side passes the IUnknown calls to the outer object, so the
// aggregate looks like one object, while inner_ keeps the count that decides this object's
// lifetime. Without an outer object, outer_ points at inner_ and both sides share that count.
class FreeThreadedMarshaler final : public IMarshal {
 public:
  explicit FreeThreadedMarshaler(IUnknown* outer) : outer_(outer != nullptr ? outer : &inner_) {}

  IUnknown* InnerUnknown() { return &inner_; }

  HRESULT QueryInterface(REFIID riid, void** ppv) override {
    return outer_->QueryInterface(riid, ppv);
  }
  ULONG AddRef() override { return outer_->AddRef(); }
  ULONG Release() override { return outer_->Release(); }

  HRESULT GetUnmarshalClass(REFIID, void*, DWORD destContext, void*, DWORD, CLSID* cid) override {
    if (cid == nullptr) return E_POINTER;
    if (!InProcess(destContext)) return E_FAIL;
    *cid = CLSID_InProcFreeMarshaler;
    return S_OK;
  }

  HRESULT GetMarshalSizeMax(REFIID, void*, DWORD destContext, void*, DWORD, DWORD* size) override {
    if (size == nullptr) return E_POINTER;
    if (!InProcess(destContext)) return E_FAIL;
    *size = kMarshalSize;
    return S_OK;
  }

  HRESULT MarshalInterface(IStream* stm, REFIID riid, void* pv, DWORD destContext, void*,
                           DWORD flags) override {
    if (stm == nullptr || pv == nullptr) return E_POINTER;
    if (!InProcess(destContext)) return E_FAIL;
    IUnknown* object = nullptr;
    HRESULT hr =
        static_cast<IUnknown*>(pv)->QueryInterface(riid, reinterpret_cast<void**>(&object));
    if (FAILED(hr)) return hr;
    // The marshaled form keeps one reference, released by UnmarshalInterface or
    // ReleaseMarshalData; table-weak marshaling keeps none.
    if (flags == MSHLFLAGS_TABLEWEAK) object->Release();
    const uint64_t record[2] = {reinterpret_cast<uintptr_t>(object), flags};
    ULONG written = 0;
    hr = stm->Write(record, kMarshalSize, &written);
    // A short write counts as a failure even with S_OK. The reference kept for the record is then
    // given back, as no reader will do it; a table-weak one was already released above.
    if (hr == S_OK && written == kMarshalSize) return S_OK;
    if (flags != MSHLFLAGS_TABLEWEAK) object->Release();
    return FAILED(hr) ? hr : STG_E_MEDIUMFULL;
  }

  HRESULT UnmarshalInterface(IStream* stm, REFIID riid, void** ppv) override {
    if (ppv == nullptr) return E_POINTER;
    *ppv = nullptr;
    uint64_t record[2] = {};
    HRESULT hr = ReadRecord(stm, record);
    if (FAILED(hr)) return hr;
    auto* object = reinterpret_cast<IUnknown*>(static_cast<uintptr_t>(record[0]));
    // The query gives the caller its own reference, after which a normal record's reference is
    // dropped, as such a record is unmarshaled once. A table-strong record keeps its reference for
    // further reads until ReleaseMarshalData.
    hr = object->QueryInterface(riid, ppv);
    if (record[1] == MSHLFLAGS_NORMAL) object->Release();
    return hr;
  }

  HRESULT ReleaseMarshalData(IStream* stm) override {
    uint64_t record[2] = {};
    const HRESULT hr = ReadRecord(stm, record);
    if (FAILED(hr)) return hr;
    if (record[1] != MSHLFLAGS_TABLEWEAK) {
      reinterpret_cast<IUnknown*>(static_cast<uintptr_t>(record[0]))->Release();
    }
    return S_OK;
  }

  HRESULT DisconnectObject(DWORD) override { return S_OK; }

 private:
  static bool InProcess(DWORD destContext) {
    return destContext == MSHCTX_INPROC || destContext == MSHCTX_LOCAL ||
           destContext == MSHCTX_NOSHAREDMEM;
  }

  static HRESULT ReadRecord(IStream* stm, uint64_t (&record)[2]) {
    if (stm == nullptr) return E_POINTER;
    ULONG read = 0;
    const HRESULT hr = stm->Read(record, kMarshalSize, &read);
    if (FAILED(hr)) return hr;
    // A stream that ends early can still report success, so the byte count decides; a partial
    // record would yield a meaningless pointer.
    return read == kMarshalSize ? S_OK : STG_E_READFAULT;
  }

  // The non-delegating unknown that the owner holds.
  struct Inner final : IUnknown {
    explicit Inner(FreeThreadedMarshaler* owner) : owner(owner) {}
    FreeThreadedMarshaler* self() { return owner; }
    HRESULT QueryInterface(REFIID riid, void** ppv) override {
      if (ppv == nullptr) return E_POINTER;
      if (riid == IID_IUnknown) {
        *ppv = static_cast<IUnknown*>(this);
      } else if (riid == IID_IMarshal) {
        *ppv = static_cast<IMarshal*>(self());
      } else {
        *ppv = nullptr;
        return E_NOINTERFACE;
      }
      // The virtual call picks the count: through IUnknown it raises the inner one, through
      // IMarshal it reaches outer_, so an IMarshal pointer keeps the whole aggregate alive.
      static_cast<IUnknown*>(*ppv)->AddRef();
      return S_OK;
    }
    ULONG AddRef() override { return ++count; }
    ULONG Release() override {
      // The result is held in a local because the delete destroys inner_, and count with it.
      const ULONG left = --count;
      if (left == 0) delete self();
      return left;
    }
    FreeThreadedMarshaler* owner;
    // Starts at 1 for the reference that CoCreateFreeThreadedMarshaler hands out.
    std::atomic<ULONG> count{1};
  };

  Inner inner_{this};
  // Held without a reference, since the outer object owns this one and a counted pointer back
  // would keep both alive for good.
  IUnknown* outer_;
};

}  // namespace

COMRT_API HRESULT CoCreateFreeThreadedMarshaler(IUnknown* outer, IUnknown** marshaler) {
  if (marshaler == nullptr) return E_INVALIDARG;
  *marshaler = nullptr;
  auto* object = new (std::nothrow) FreeThreadedMarshaler(outer);
  if (object == nullptr) return E_OUTOFMEMORY;
  *marshaler = object->InnerUnknown();
  return S_OK;
}
