/*
 * Provides task memory on top of the C heap, and BSTRs, whose byte count is stored in front of the
 * characters. SysAllocStringLen lays out the block and SysAllocString goes through it. The freeing
 * and length functions rely on that layout, so they must be given a BSTR made here or null.
 */
#include "comrt/alloc.h"

#include <cstdlib>

#include "comrt/objidl.h"

// A request for 0 bytes becomes 1, since malloc(0) may return null, which would look like a
// failure.
COMRT_API void* CoTaskMemAlloc(SIZE_T cb) { return std::malloc(cb == 0 ? 1 : cb); }

COMRT_API void* CoTaskMemRealloc(void* pv, SIZE_T cb) { return std::realloc(pv, cb == 0 ? 1 : cb); }

COMRT_API void CoTaskMemFree(void* pv) { std::free(pv); }

namespace {
// The byte count sits in the 4 bytes before the characters; the block starts 4 bytes earlier
// still so that the characters stay 8-byte aligned.
constexpr size_t kPrefix = 8;

uint32_t* ByteCountOf(BSTR s) { return reinterpret_cast<uint32_t*>(s) - 1; }

size_t Length(const OLECHAR* s) {
  size_t n = 0;
  while (s[n] != 0) ++n;
  return n;
}
}  // namespace

COMRT_API BSTR SysAllocStringLen(const OLECHAR* pch, UINT cch) {
  const uint64_t bytes = static_cast<uint64_t>(cch) * sizeof(OLECHAR);
  if (bytes > 0xFFFFFFF0u) return nullptr;
  // Three characters take 8 + 6 + 2 = 16 bytes: the count at offset 4, the text at 8 and the
  // terminator at 14.
  auto* block = static_cast<unsigned char*>(std::malloc(kPrefix + bytes + sizeof(OLECHAR)));
  if (block == nullptr) return nullptr;
  auto* chars = reinterpret_cast<BSTR>(block + kPrefix);
  *ByteCountOf(chars) = static_cast<uint32_t>(bytes);
  if (pch != nullptr) {
    std::memcpy(chars, pch, bytes);
  } else {
    std::memset(chars, 0, bytes);
  }
  chars[cch] = 0;
  return chars;
}

COMRT_API BSTR SysAllocString(const OLECHAR* psz) {
  if (psz == nullptr) return nullptr;
  const size_t n = Length(psz);
  if (n > 0x7FFFFFF0u) return nullptr;
  return SysAllocStringLen(psz, static_cast<UINT>(n));
}

COMRT_API void SysFreeString(BSTR bstr) {
  if (bstr != nullptr) std::free(reinterpret_cast<unsigned char*>(bstr) - kPrefix);
}

COMRT_API UINT SysStringByteLen(BSTR bstr) { return bstr == nullptr ? 0 : *ByteCountOf(bstr); }

COMRT_API UINT SysStringLen(BSTR bstr) {
  return bstr == nullptr ? 0 : *ByteCountOf(bstr) / sizeof(OLECHAR);
}
