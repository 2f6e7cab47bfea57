/*
 * Keeps elements in a map under their folded names, while each value carries the spelling last
 * written. Lookups therefore ignore case and List still reports the writer's spelling.
 */
#include "memory_element_store.h"

#include "storage_name.h"

namespace comrt {

HRESULT MemoryElementStore::Read(const std::string& name, std::vector<uint8_t>* bytes,
                                 std::string* stored) {
  const auto it = elements_.find(FoldName(name));
  if (it == elements_.end()) return STG_E_FILENOTFOUND;
  *bytes = *it->second.bytes;
  if (stored != nullptr) *stored = it->second.name;
  return S_OK;
}

HRESULT MemoryElementStore::List(std::vector<ElementInfo>* elements) {
  elements->clear();
  for (const auto& [key, element] : elements_) {
    elements->push_back({element.name, element.bytes->size()});
  }
  return S_OK;
}

HRESULT MemoryElementStore::Apply(const std::vector<ElementChange>& changes) {
  // Built aside first, so that running out of memory half-way changes nothing.
  auto next = elements_;
  // Changes take effect in order, so a later one for the same folded name wins.
  for (const auto& change : changes) {
    const std::string key = FoldName(change.name);
    if (change.bytes) {
      next[key] = change;
    } else {
      next.erase(key);
    }
  }
  // Swapping the maps cannot run out of memory.
  elements_.swap(next);
  return S_OK;
}

}  // namespace comrt
