// A host stream whose results the test sets: a failure code, transfers cut short, a capacity.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "comrt/objidl.h"
#include "tests/support/stream_stub.h"

namespace vxtest {

// Writes append to bytes; reads start at pos. Lives on the test's stack, so the reference
// count is not kept.
class ScriptedStream final : public vxtest::StreamStub {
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

 private:
  ULONG Shortened(size_t n) const;
};

}  // namespace vxtest
