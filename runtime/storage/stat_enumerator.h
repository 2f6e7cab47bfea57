// StatEnumerator: IEnumSTATSTG over a snapshot of a storage's streams.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "comrt/objidl.h"
#include "guarded.h"
#include "runtime/base/ref_counted.h"

namespace comrt {

struct StatEntry {
  std::u16string name;
  uint64_t size = 0;
};

class StatEnumerator final : public RefCounted<IEnumSTATSTG> {
 public:
  explicit StatEnumerator(std::shared_ptr<const std::vector<StatEntry>> entries, size_t next = 0)
      : entries_(std::move(entries)), next_(next) {}

  HRESULT QueryInterface(REFIID riid, void** ppv) override;
  // S_OK when celt entries came, S_FALSE for fewer; names are the caller's to free.
  HRESULT Next(ULONG celt, STATSTG* rgelt, ULONG* fetched) override;
  HRESULT Skip(ULONG celt) override;
  HRESULT Reset() override;
  HRESULT Clone(IEnumSTATSTG** ppenum) override;

 private:
  std::shared_ptr<const std::vector<StatEntry>> entries_;
  size_t next_;
};

}  // namespace comrt
