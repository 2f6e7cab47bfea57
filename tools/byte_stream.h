// A host-side IStream over a byte vector, used to hand one settings record to each worker.
#pragma once

#include <vector>

#include "comrt/objidl.h"

namespace cli {

// A stream that owns its bytes but not its own lifetime: the reference counts are constants, so
// Release does not destroy it and the creator must keep it alive while any interface pointer is in
// use. Operations it does not support answer E_NOTIMPL.
class ByteStream final : public IStream {
 public:
  explicit ByteStream(std::vector<uint8_t> bytes = {}) : bytes_(std::move(bytes)) {}
  // A reference to the live buffer, so a later Write changes what it shows.
  const std::vector<uint8_t>& bytes() const { return bytes_; }

  HRESULT QueryInterface(REFIID riid, void** ppv) override;
  ULONG AddRef() override { return 2; }  // lives on the caller's stack
  ULONG Release() override { return 1; }
  HRESULT Read(void* pv, ULONG cb, ULONG* read) override;
  HRESULT Write(const void* pv, ULONG cb, ULONG* written) override;
  HRESULT Seek(LARGE_INTEGER move, DWORD origin, ULARGE_INTEGER* position) override;
  HRESULT SetSize(ULARGE_INTEGER) override { return E_NOTIMPL; }
  HRESULT CopyTo(IStream*, ULARGE_INTEGER, ULARGE_INTEGER*, ULARGE_INTEGER*) override {
    return E_NOTIMPL;
  }
  // Writes go straight into the vector, so there is nothing to flush.
  HRESULT Commit(DWORD) override { return S_OK; }
  HRESULT Revert() override { return S_OK; }
  HRESULT LockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override { return E_NOTIMPL; }
  HRESULT UnlockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override { return E_NOTIMPL; }
  HRESULT Stat(STATSTG*, DWORD) override { return E_NOTIMPL; }
  HRESULT Clone(IStream**) override { return E_NOTIMPL; }

 private:
  std::vector<uint8_t> bytes_;
  // The offset of the next read or write, counted from the start of the vector.
  size_t pos_ = 0;
};

}  // namespace cli
