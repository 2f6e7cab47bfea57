/*
 * Implements the moving parts of an in-memory stream: one position is shared by reading, writing
 * and seeking. Reads stop at the end of the vector, and writes overwrite in place and grow it when
 * needed.
 */
#include "tools/byte_stream.h"

#include <algorithm>
#include <cstring>

namespace cli {

HRESULT ByteStream::QueryInterface(REFIID riid, void** ppv) {
  if (ppv == nullptr) return E_POINTER;
  // The pointer is handed out without AddRef, because the counts are fixed and do not govern
  // lifetime.
  if (riid == IID_IUnknown || riid == IID_ISequentialStream || riid == IID_IStream) {
    *ppv = static_cast<IStream*>(this);
    return S_OK;
  }
  *ppv = nullptr;
  return E_NOINTERFACE;
}

HRESULT ByteStream::Read(void* pv, ULONG cb, ULONG* read) {
  if (pv == nullptr && cb > 0) return STG_E_INVALIDPOINTER;
  const size_t n = std::min<size_t>(cb, bytes_.size() - pos_);
  if (n > 0) std::memcpy(pv, bytes_.data() + pos_, n);
  pos_ += n;
  if (read != nullptr) *read = static_cast<ULONG>(n);
  // A short read is reported as S_FALSE: with 10 bytes, position 8 and cb 4, two bytes are copied.
  return n == cb ? S_OK : S_FALSE;
}

HRESULT ByteStream::Write(const void* pv, ULONG cb, ULONG* written) {
  if (pv == nullptr && cb > 0) return STG_E_INVALIDPOINTER;
  // Writing 4 bytes at position 2 of a 3-byte vector grows it to 6.
  if (bytes_.size() < pos_ + cb) bytes_.resize(pos_ + cb);
  if (cb > 0) std::memcpy(bytes_.data() + pos_, pv, cb);
  pos_ += cb;
  if (written != nullptr) *written = cb;
  return S_OK;
}

HRESULT ByteStream::Seek(LARGE_INTEGER move, DWORD origin, ULARGE_INTEGER* position) {
  int64_t base = origin == STREAM_SEEK_SET   ? 0
                 : origin == STREAM_SEEK_CUR ? static_cast<int64_t>(pos_)
                                             : static_cast<int64_t>(bytes_.size());
  if (origin > STREAM_SEEK_END) return STG_E_INVALIDFUNCTION;
  const int64_t target = base + move.QuadPart;
  // A refused move leaves the position as it was.
  if (target < 0) return STG_E_INVALIDFUNCTION;
  pos_ = static_cast<size_t>(target);
  if (position != nullptr) position->QuadPart = pos_;
  return S_OK;
}

}  // namespace cli
