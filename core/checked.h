// Size arithmetic that refuses to wrap. Every size computed from file or caller input goes
// through these; an overflow throws the given error instead of producing a small number.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/errors.h"

namespace vx {

template <class T>
T CheckedMul(T a, T b, Errors onOverflow = ERR_UNSUPPORTED) {
  T r{};
  if (__builtin_mul_overflow(a, b, &r)) throw onOverflow;
  return r;
}

template <class T>
T CheckedAdd(T a, T b, Errors onOverflow = ERR_UNSUPPORTED) {
  T r{};
  if (__builtin_add_overflow(a, b, &r)) throw onOverflow;
  return r;
}

// Bytes of one image-buffer row (width x 4), or throws when it does not fit 32 bits.
inline int32_t PixelRowBytes(int32_t width) {
  if (width < 0) throw ERR_BAD_ARGUMENT;
  return CheckedMul<int32_t>(width, 4);
}

// Bytes of the whole image buffer, as a size_t.
inline size_t ImageBufferBytes(int32_t width, int32_t height) {
  if (width < 0 || height < 0) throw ERR_BAD_ARGUMENT;
  return CheckedMul<size_t>(
      CheckedMul<size_t>(static_cast<size_t>(width), static_cast<size_t>(height)), 4);
}

}  // namespace vx
