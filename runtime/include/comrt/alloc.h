// Task allocator, length-prefixed wide strings and GUID text conversion.
#pragma once

#include <utility>

#include "comrt/base.h"

// Task allocator: memory handed across the component boundary.
COMRT_API void* CoTaskMemAlloc(SIZE_T cb);
COMRT_API void* CoTaskMemRealloc(void* pv, SIZE_T cb);
COMRT_API void CoTaskMemFree(void* pv);

// BSTR: a 32-bit byte count immediately before the characters, a terminating zero after them.
COMRT_API BSTR SysAllocString(const OLECHAR* psz);
COMRT_API BSTR SysAllocStringLen(const OLECHAR* pch, UINT cch);
COMRT_API void SysFreeString(BSTR bstr);
COMRT_API UINT SysStringLen(BSTR bstr);
COMRT_API UINT SysStringByteLen(BSTR bstr);

// "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}" (38 characters); returns characters written
// including the terminator, or 0 when cchMax is below 39.
COMRT_API int StringFromGUID2(REFGUID guid, LPOLESTR lpsz, int cchMax);
// Parses the braced form; CO_E_CLASSSTRING on bad text (CLSIDFromString also accepts a ProgID
// once the registry knows it).
COMRT_API HRESULT CLSIDFromString(LPCOLESTR lpsz, LPCLSID pclsid);
COMRT_API HRESULT IIDFromString(LPCOLESTR lpsz, IID* piid);
COMRT_API HRESULT StringFromCLSID(REFCLSID clsid, LPOLESTR* lplpsz);

namespace comrt {

// Owns a block from the task allocator: freed with CoTaskMemFree when the holder goes.
template <class T>
class TaskMem {
 public:
  TaskMem() = default;
  explicit TaskMem(T* p) : p_(p) {}
  TaskMem(TaskMem&& o) noexcept : p_(std::exchange(o.p_, nullptr)) {}
  TaskMem& operator=(TaskMem&& o) noexcept {
    if (this != &o) CoTaskMemFree(std::exchange(p_, std::exchange(o.p_, nullptr)));
    return *this;
  }
  TaskMem(const TaskMem&) = delete;
  TaskMem& operator=(const TaskMem&) = delete;
  ~TaskMem() { CoTaskMemFree(p_); }

  T* Get() const { return p_; }
  // Frees the block held, for a call that hands out a new one.
  T** Put() {
    CoTaskMemFree(std::exchange(p_, nullptr));
    return &p_;
  }
  // The block is the caller's from here on.
  T* Detach() { return std::exchange(p_, nullptr); }

 private:
  T* p_ = nullptr;
};

}  // namespace comrt
