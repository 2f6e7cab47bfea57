// MemoryElementStore: streams held in a map, for the memory storage.
#pragma once

#include <map>

#include "element_store.h"

namespace comrt {

class MemoryElementStore final : public ElementStore {
 public:
  HRESULT Read(const std::string& name, std::vector<uint8_t>* bytes,
               std::string* stored = nullptr) override;
  HRESULT List(std::vector<ElementInfo>* elements) override;
  HRESULT Apply(const std::vector<ElementChange>& changes) override;

 private:
  std::map<std::string, ElementChange> elements_;  // by folded name; bytes always present
};

}  // namespace comrt
