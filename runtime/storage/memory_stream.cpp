/*
 * Implements IStream over a StreamBody that several streams can share. The body owns the bytes,
 * while each stream has its own position, mode and name, so clones see each other's writes but
 * move separately. The body's mutex guards the bytes and also position_. Write and SetSize mark
 * the body as changed, and Commit flushes it.
 */
#include "memory_stream.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <stdexcept>

#include "comrt/storage.h"
#include "storage_name.h"

namespace comrt {

namespace {
// Grows bytes to size; false when the memory is not there.
bool Grow(std::vector<uint8_t>& bytes, uint64_t size) {
  // Checked before the cast, so a size beyond the limit is neither narrowed to size_t nor passed
  // to the allocator.
  if (size > kMaxStreamBytes) return false;
  try {
    // New bytes are zero. If the allocation throws, the vector keeps its old contents, so a failed
    // write or resize loses nothing.
    bytes.resize(static_cast<size_t>(size));
  } catch (const std::bad_alloc&) {
    return false;
  } catch (const std::length_error&) {
    return false;
  }
  return true;
}
}  // namespace

MemoryStream::MemoryStream(std::shared_ptr<StreamBody> body, DWORD mode, std::u16string name)
    : body_(std::move(body)), mode_(mode), name_(std::move(name)) {}

HRESULT MemoryStream::QueryInterface(REFIID riid, void** ppv) {
  return AnswerQuery(riid, ppv, {IID_ISequentialStream, IID_IStream});
}

ULONG MemoryStream::TakeChunk(uint8_t* out, ULONG cb) {
  std::lock_guard lock(body_->Mutex());
  const auto& bytes = body_->Bytes();
  ULONG n = 0;
  // Seek and SetSize can leave the position past the end. The test comes first because the
  // unsigned subtraction would wrap there.
  if (position_ < bytes.size())
    n = static_cast<ULONG>(std::min<uint64_t>(cb, bytes.size() - position_));
  if (n != 0) std::memcpy(out, bytes.data() + position_, n);
  position_ += n;
  return n;
}

HRESULT MemoryStream::Read(void* pv, ULONG cb, ULONG* pcbRead) {
  if (pcbRead != nullptr) *pcbRead = 0;
  if (pv == nullptr) return STG_E_INVALIDPOINTER;
  if (!CanRead()) return STG_E_ACCESSDENIED;
  const ULONG n = TakeChunk(static_cast<uint8_t*>(pv), cb);
  if (pcbRead != nullptr) *pcbRead = n;
  // A short read is a success with S_FALSE: asking for 10 bytes with 4 left returns 4. Asking for
  // 0 bytes gives S_OK even at the end.
  return n == cb ? S_OK : S_FALSE;
}

HRESULT MemoryStream::Write(const void* pv, ULONG cb, ULONG* pcbWritten) {
  if (pcbWritten != nullptr) *pcbWritten = 0;
  if (pv == nullptr) return STG_E_INVALIDPOINTER;
  if (!CanWrite()) return STG_E_ACCESSDENIED;
  // An empty write past the end must not extend the stream or mark it changed.
  if (cb == 0) return S_OK;
  std::lock_guard lock(body_->Mutex());
  auto& bytes = body_->Bytes();
  const uint64_t end = position_ + cb;  // position_ stays below 2^63 (Seek checks it)
  // Writing past the end fills the gap with zeros: with 4 bytes stored and the position at 10,
  // writing 2 makes the size 12 and bytes 4 to 9 zero. On failure the position stays where it was.
  if (end > bytes.size() && !Grow(bytes, end)) return STG_E_MEDIUMFULL;
  std::memcpy(bytes.data() + position_, pv, cb);
  position_ = end;
  body_->MarkChanged();
  if (pcbWritten != nullptr) *pcbWritten = cb;
  return S_OK;
}

HRESULT MemoryStream::Seek(LARGE_INTEGER move, DWORD origin, ULARGE_INTEGER* newPosition) {
  std::lock_guard lock(body_->Mutex());
  int64_t base = 0;
  switch (origin) {
    case STREAM_SEEK_SET:
      base = 0;
      break;
    case STREAM_SEEK_CUR:
      base = static_cast<int64_t>(position_);
      break;
    case STREAM_SEEK_END:
      base = static_cast<int64_t>(body_->Bytes().size());
      break;
    default:
      return STG_E_INVALIDFUNCTION;
  }
  int64_t target = 0;
  // The target may lie past the end but not before the start. In a stream of 10 bytes, -3 from the
  // end gives 7, while -11 gives -1 and is refused with the position unchanged.
  if (__builtin_add_overflow(base, move.QuadPart, &target) || target < 0) {
    return STG_E_INVALIDFUNCTION;
  }
  position_ = static_cast<uint64_t>(target);
  if (newPosition != nullptr) newPosition->QuadPart = position_;
  return S_OK;
}

HRESULT MemoryStream::SetSize(ULARGE_INTEGER newSize) {
  if (!CanWrite()) return STG_E_ACCESSDENIED;
  std::lock_guard lock(body_->Mutex());
  auto& bytes = body_->Bytes();
  if (newSize.QuadPart == bytes.size()) return S_OK;
  if (newSize.QuadPart < bytes.size()) {
    // Cutting the stream leaves position_ alone, here and in clones; a position now past the end
    // reads nothing.
    bytes.resize(static_cast<size_t>(newSize.QuadPart));
  } else if (!Grow(bytes, newSize.QuadPart)) {
    return STG_E_MEDIUMFULL;
  }
  body_->MarkChanged();
  return S_OK;
}

HRESULT MemoryStream::CopyTo(IStream* stm, ULARGE_INTEGER cb, ULARGE_INTEGER* read,
                             ULARGE_INTEGER* written) {
  if (read != nullptr) read->QuadPart = 0;
  if (written != nullptr) written->QuadPart = 0;
  if (stm == nullptr) return STG_E_INVALIDPOINTER;
  if (!CanRead()) return STG_E_ACCESSDENIED;
  return Guarded([&] { return CopyChunks(stm, cb.QuadPart, read, written); });
}

HRESULT MemoryStream::CopyChunks(IStream* stm, uint64_t left, ULARGE_INTEGER* read,
                                 ULARGE_INTEGER* written) {
  {
    // Only what is there now: bytes that the copy itself appends (to a clone) are not taken.
    std::lock_guard lock(body_->Mutex());
    const uint64_t size = body_->Bytes().size();
    // A cb larger than the rest is cut to it. With 100000 bytes ahead, the loop copies 65536 and
    // then 34464.
    left = std::min(left, size > position_ ? size - position_ : 0);
  }
  // Chunks go through a buffer of our own, so that copying into a clone cannot deadlock.
  std::vector<uint8_t> chunk(64 * 1024);
  while (left > 0) {
    const ULONG want = static_cast<ULONG>(std::min<uint64_t>(left, chunk.size()));
    const ULONG got = TakeChunk(chunk.data(), want);
    // The mutex is free between chunks, so another stream on the body may have shortened it; the
    // copy then ends early with S_OK.
    if (got == 0) break;
    if (read != nullptr) read->QuadPart += got;
    ULONG put = 0;
    const HRESULT hr = stm->Write(chunk.data(), got, &put);
    // Added before the result is checked, so the caller learns how much arrived even when the
    // write failed.
    if (written != nullptr) written->QuadPart += put;
    if (FAILED(hr)) return hr;
    if (put != got) return STG_E_MEDIUMFULL;
    left -= got;
  }
  return S_OK;
}

HRESULT MemoryStream::Commit(DWORD) { return body_->Flush(); }

// Writes go straight into the shared body, so this stream holds no pending changes of its own to
// drop.
HRESULT MemoryStream::Revert() { return S_OK; }

HRESULT MemoryStream::LockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) {
  return STG_E_INVALIDFUNCTION;
}

HRESULT MemoryStream::UnlockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) {
  return STG_E_INVALIDFUNCTION;
}

HRESULT MemoryStream::Stat(STATSTG* stat, DWORD flags) {
  STATSTG out{};
  const HRESULT hr = StartStat(stat, flags, name_, &out);
  if (FAILED(hr)) return hr;
  out.type = STGTY_STREAM;
  {
    std::lock_guard lock(body_->Mutex());
    // Counts the body's current bytes, including those not yet flushed.
    out.cbSize.QuadPart = body_->Bytes().size();
  }
  out.grfMode = mode_;
  *stat = out;
  return S_OK;
}

HRESULT MemoryStream::Clone(IStream** ppstm) {
  if (ppstm == nullptr) return STG_E_INVALIDPOINTER;
  *ppstm = nullptr;
  MemoryStream* clone = nullptr;
  try {
    // The clone shares the body instead of copying bytes, and keeps the same mode and name.
    clone = new MemoryStream(body_, mode_, name_);
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
  {
    std::lock_guard lock(body_->Mutex());
    // Only the starting position is copied; later seeks on either stream do not move the other.
    clone->position_ = position_;
  }
  *ppstm = clone;
  return S_OK;
}

}  // namespace comrt

COMRT_API HRESULT CreateStreamOnHGlobal(void* hGlobal, BOOL, IStream** ppstm) {
  if (ppstm == nullptr) return E_INVALIDARG;
  *ppstm = nullptr;
  // Only a null handle is accepted, which asks for new memory; the stream starts empty on a body
  // of its own.
  if (hGlobal != nullptr) return E_INVALIDARG;
  try {
    *ppstm = new comrt::MemoryStream(std::make_shared<comrt::StreamBody>(), STGM_READWRITE);
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
  return S_OK;
}
