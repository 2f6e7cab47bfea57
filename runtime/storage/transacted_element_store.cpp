/*
 * Overlays pending changes, keyed by folded name, on a base store. Reads look at the overlay
 * first, and the base changes only in Commit.
 */
#include "transacted_element_store.h"

#include <algorithm>

#include "storage_name.h"

namespace comrt {

HRESULT TransactedElementStore::Read(const std::string& name, std::vector<uint8_t>* bytes,
                                     std::string* stored) {
  const auto it = pending_.find(FoldName(name));
  if (it == pending_.end()) return base_->Read(name, bytes, stored);
  // A pending change without bytes is a deletion, which must hide the element still present in the
  // base.
  if (!it->second.bytes) return STG_E_FILENOTFOUND;
  *bytes = *it->second.bytes;
  if (stored != nullptr) *stored = it->second.name;
  return S_OK;
}

HRESULT TransactedElementStore::List(std::vector<ElementInfo>* elements) {
  std::vector<ElementInfo> committed;
  const HRESULT hr = base_->List(&committed);
  if (FAILED(hr)) return hr;
  // Folded keys let a pending "DATA" replace a committed "Data" instead of listing both. The
  // result is sorted by folded name.
  std::map<std::string, ElementInfo> merged;
  for (auto& element : committed) merged[FoldName(element.name)] = std::move(element);
  for (const auto& [key, change] : pending_) {
    if (change.bytes) {
      merged[key] = {change.name, change.bytes->size()};
    } else {
      merged.erase(key);
    }
  }
  elements->clear();
  for (auto& [key, element] : merged) elements->push_back(std::move(element));
  return S_OK;
}

HRESULT TransactedElementStore::Apply(const std::vector<ElementChange>& changes) {
  // Working on a copy means that an allocation failure partway leaves the pending changes as they
  // were.
  auto next = pending_;
  for (const auto& change : changes) next[FoldName(change.name)] = change;
  pending_.swap(next);
  return S_OK;
}

HRESULT TransactedElementStore::Commit() {
  if (pending_.empty()) return S_OK;
  std::vector<ElementChange> changes;
  changes.reserve(pending_.size());
  for (const auto& [key, change] : pending_) changes.push_back(change);
  const HRESULT hr = base_->Apply(changes);
  // If the base refuses the batch, the changes stay pending, so Commit can be repeated or Revert
  // called.
  if (SUCCEEDED(hr)) pending_.clear();
  return hr;
}

HRESULT TransactedElementStore::Revert() {
  pending_.clear();
  return S_OK;
}

}  // namespace comrt
