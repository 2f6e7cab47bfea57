// Open registry keys: each handle names a store, a key id and the key's path. Handles are
// never reused, so a closed handle stays invalid.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>

#include "comrt/registry.h"
#include "runtime/registry/store_transaction.h"

namespace comrt::registry {

struct OpenKey {
  std::string store;
  KeyId id = kRootKey;
  std::u16string path;
};

// Not thread-safe: callers hold the registry lock.
class KeyHandleTable {
 public:
  static KeyHandleTable& Instance();

  HKEY Add(OpenKey key);
  // The classes root resolves to the root of the current registry file.
  bool Find(HKEY handle, OpenKey* key) const;
  bool Remove(HKEY handle);

 private:
  std::unordered_map<uintptr_t, OpenKey> keys_;
  uintptr_t next_ = uintptr_t{1} << 32;
};

}  // namespace comrt::registry
