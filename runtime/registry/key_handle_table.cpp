/*
 * Hands out HKEY values from a growing counter and maps them back to open keys. Find returns a
 * copy, so later table changes do not disturb a call in progress.
 */
#include "runtime/registry/key_handle_table.h"

#include "runtime/registry/registry_path.h"

namespace comrt::registry {

KeyHandleTable& KeyHandleTable::Instance() {
  static KeyHandleTable table;
  return table;
}

HKEY KeyHandleTable::Add(OpenKey key) {
  const uintptr_t value = next_;
  next_ += 16;
  keys_.emplace(value, std::move(key));
  return reinterpret_cast<HKEY>(value);
}

bool KeyHandleTable::Find(HKEY handle, OpenKey* key) const {
  // The root has no table entry; its path is looked up on each call, and its empty key path lets
  // child paths start without a backslash.
  if (handle == HKEY_CLASSES_ROOT) {
    *key = OpenKey{RegistryPath(), kRootKey, u""};
    return true;
  }
  const auto it = keys_.find(reinterpret_cast<uintptr_t>(handle));
  if (it == keys_.end()) return false;
  *key = it->second;
  return true;
}

bool KeyHandleTable::Remove(HKEY handle) {
  return keys_.erase(reinterpret_cast<uintptr_t>(handle)) != 0;
}

}  // namespace comrt::registry
