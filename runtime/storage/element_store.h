// ElementStore: where a storage keeps its streams (memory, a SQLite file, a pending layer).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "comrt/base.h"

namespace comrt {

// One stream written (bytes) or removed (nullopt), by its UTF-8 name.
struct ElementChange {
  std::string name;
  std::optional<std::vector<uint8_t>> bytes;
};

struct ElementInfo {
  std::string name;  // UTF-8, as last written
  uint64_t size = 0;
};

// Names compare without regard to ASCII case. Methods answer S_OK or a STG_E_ code.
class ElementStore {
 public:
  virtual ~ElementStore() = default;
  // STG_E_FILENOTFOUND when there is no such stream; stored receives the name as written.
  virtual HRESULT Read(const std::string& name, std::vector<uint8_t>* bytes,
                       std::string* stored = nullptr) = 0;
  // Every stream, in folded name order.
  virtual HRESULT List(std::vector<ElementInfo>* elements) = 0;
  // All changes or none.
  virtual HRESULT Apply(const std::vector<ElementChange>& changes) = 0;
  // Transacted stores make their pending changes durable or drop them; others have none.
  virtual HRESULT Commit() { return S_OK; }
  virtual HRESULT Revert() { return S_OK; }
};

}  // namespace comrt
