/*
 * Looks classes up by linear search and creates their factories lazily, with double-checked
 * locking on atomic slots.
 */
#include "object/class_object_cache.h"

#include <mutex>
#include <new>

namespace vx {

namespace {
std::mutex g_classTableLock;
}

const ClassEntry* ClassObjectCache::Find(REFCLSID clsid) const {
  for (const ClassEntry& entry : *this) {
    if (*entry.clsid == clsid) return &entry;
  }
  return nullptr;
}

ClassFactory* ClassObjectCache::ClassObject(REFCLSID clsid) const {
  const ClassEntry* entry = Find(clsid);
  if (entry == nullptr) return nullptr;
  std::atomic<ClassFactory*>& slot = slots_[entry - entries_];
  if (ClassFactory* cached = slot.load(std::memory_order_acquire)) return cached;
  std::lock_guard<std::mutex> lock(g_classTableLock);
  // Looked up again under the lock, as another thread may have filled the slot meanwhile.
  ClassFactory* cached = slot.load(std::memory_order_relaxed);
  if (cached == nullptr) {
    // A failed allocation leaves the slot null, so a later request tries again.
    cached = new (std::nothrow) ClassFactory(entry->create);
    slot.store(cached, std::memory_order_release);
  }
  return cached;
}

void ClassObjectCache::Release() const {
  for (size_t i = 0; i < count_; ++i) {
    if (ClassFactory* cached = slots_[i].exchange(nullptr)) cached->Release();
  }
}

}  // namespace vx
