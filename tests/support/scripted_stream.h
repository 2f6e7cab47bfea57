// A host stream whose results the test sets: a failure code, transfers cut short, a capacity.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "comrt/objidl.h"

namespace vxtest {

// Writes append to bytes; reads start at pos. Lives on the test's stack, so the reference
// count is not kept.
class ScriptedStream final : public IStream {
 public:
  std::vector<uint8_t> bytes;
  size_t pos = 0;
  HRESULT failWith = S_OK;  // returned by every Read and Write when set
  ULONG shortBy = 0;        // each transfer moves this many bytes fewer and answers S_FALSE
  size_t limit = SIZE_MAX;  // bytes the stream can hold and give in all; beyond, S_FALSE

  HRESULT QueryInterface(REFIID, void**) override { return E_NOINTERFACE; }
  ULONG AddRef() override { return 1; }
  ULONG Release() override { return 1; }
  HRESULT Read(void* pv, ULONG cb, ULONG* read) override;
  HRESULT Write(const void* pv, ULONG cb, ULONG* written) override;
  HRESULT Seek(LARGE_INTEGER, DWORD, ULARGE_INTEGER*) override { return E_NOTIMPL; }
  HRESULT SetSize(ULARGE_INTEGER) override { return E_NOTIMPL; }
  HRESULT CopyTo(IStream*, ULARGE_INTEGER, ULARGE_INTEGER*, ULARGE_INTEGER*) override {
    return E_NOTIMPL;
  }
  HRESULT Commit(DWORD) override { return S_OK; }
  HRESULT Revert() override { return S_OK; }
  HRESULT LockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override { return E_NOTIMPL; }
  HRESULT UnlockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override { return E_NOTIMPL; }
  HRESULT Stat(STATSTG*, DWORD) override { return E_NOTIMPL; }
  HRESULT Clone(IStream**) override { return E_NOTIMPL; }

 private:
  ULONG Shortened(size_t n) const;
};

}  // namespace vxtest
