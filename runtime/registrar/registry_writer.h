// Small registry helpers over the Reg* calls for the runtime's own registration code.
#pragma once

#include <string>

#include "comrt/registry.h"

namespace comrt {

// A move-only owner of an open key.
class RegKey {
 public:
  RegKey() = default;
  explicit RegKey(HKEY key) : key_(key) {}
  RegKey(const RegKey&) = delete;
  RegKey& operator=(const RegKey&) = delete;
  RegKey(RegKey&& o) noexcept : key_(o.key_) { o.key_ = nullptr; }
  ~RegKey() {
    if (key_ != nullptr) RegCloseKey(key_);
  }
  HKEY Get() const { return key_; }
  HKEY* Put() { return &key_; }

 private:
  HKEY key_ = nullptr;
};

// Creates parent\path (every missing level) and sets its value name (empty: the default
// value) to text as REG_SZ. Returns the registry's code.
LONG SetStringValue(HKEY parent, const std::u16string& path, const std::u16string& name,
                    const std::u16string& text);

// Deletes parent\path with everything beneath it; a missing key counts as deleted.
LONG DeleteKeyTree(HKEY parent, const std::u16string& path);

// True when key has a subkey, or a value other than the default one.
bool KeyHasContent(HKEY key);

// The registry code as an HRESULT.
inline HRESULT RegistryResult(LONG code) { return HRESULT_FROM_WIN32(code); }

}  // namespace comrt
