// MemoryStream: IStream over shared bytes, used alone and for the streams of a storage.
#pragma once

#include <memory>
#include <string>

#include "comrt/objidl.h"
#include "guarded.h"
#include "runtime/base/ref_counted.h"
#include "stream_body.h"

namespace comrt {

// Streams never grow past this; larger requests answer STG_E_MEDIUMFULL.
inline constexpr uint64_t kMaxStreamBytes = uint64_t{1} << 40;

class MemoryStream final : public RefCounted<IStream> {
 public:
  // mode holds the STGM access bits that Read, Write and SetSize honour; name is what Stat
  // reports (empty for none).
  MemoryStream(std::shared_ptr<StreamBody> body, DWORD mode, std::u16string name = {});

  HRESULT QueryInterface(REFIID riid, void** ppv) override;
  HRESULT Read(void* pv, ULONG cb, ULONG* pcbRead) override;
  HRESULT Write(const void* pv, ULONG cb, ULONG* pcbWritten) override;
  HRESULT Seek(LARGE_INTEGER move, DWORD origin, ULARGE_INTEGER* newPosition) override;
  HRESULT SetSize(ULARGE_INTEGER newSize) override;
  HRESULT CopyTo(IStream* stm, ULARGE_INTEGER cb, ULARGE_INTEGER* read,
                 ULARGE_INTEGER* written) override;
  HRESULT Commit(DWORD flags) override;
  HRESULT Revert() override;
  HRESULT LockRegion(ULARGE_INTEGER offset, ULARGE_INTEGER cb, DWORD lockType) override;
  HRESULT UnlockRegion(ULARGE_INTEGER offset, ULARGE_INTEGER cb, DWORD lockType) override;
  HRESULT Stat(STATSTG* stat, DWORD flags) override;
  HRESULT Clone(IStream** ppstm) override;

 private:
  bool CanRead() const { return (mode_ & 3) != STGM_WRITE; }
  bool CanWrite() const { return (mode_ & 3) != STGM_READ; }
  // Copies up to cb bytes at the position into out and moves past them; takes the mutex.
  ULONG TakeChunk(uint8_t* out, ULONG cb);
  HRESULT CopyChunks(IStream* stm, uint64_t left, ULARGE_INTEGER* read, ULARGE_INTEGER* written);

  std::shared_ptr<StreamBody> body_;
  DWORD mode_;
  std::u16string name_;
  uint64_t position_ = 0;  // guarded by body_->Mutex()
};

}  // namespace comrt
