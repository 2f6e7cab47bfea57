// TransactedElementStore: keeps changes aside until Commit hands them to the store beneath in
// one Apply; Revert drops them.
#pragma once

#include <map>
#include <memory>

#include "element_store.h"

namespace comrt {

class TransactedElementStore final : public ElementStore {
 public:
  explicit TransactedElementStore(std::unique_ptr<ElementStore> base) : base_(std::move(base)) {}

  HRESULT Read(const std::string& name, std::vector<uint8_t>* bytes,
               std::string* stored = nullptr) override;
  HRESULT List(std::vector<ElementInfo>* elements) override;
  HRESULT Apply(const std::vector<ElementChange>& changes) override;
  HRESULT Commit() override;
  HRESULT Revert() override;

 private:
  std::unique_ptr<ElementStore> base_;
  std::map<std::string, ElementChange> pending_;  // by folded name
};

}  // namespace comrt
