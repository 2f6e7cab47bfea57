// A move-only holder of an open registry key, with the few reads the runtime makes.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "comrt/registry.h"

namespace comrt::com {

// A registry read that failed for another reason than reaching the end of what it reads.
struct RegistryReadError {
  LONG code;
};

class RegKey {
 public:
  RegKey() = default;
  RegKey(RegKey&& o) noexcept : key_(std::exchange(o.key_, nullptr)) {}
  RegKey& operator=(RegKey&& o) noexcept {
    if (this != &o) {
      Reset();
      key_ = std::exchange(o.key_, nullptr);
    }
    return *this;
  }
  RegKey(const RegKey&) = delete;
  RegKey& operator=(const RegKey&) = delete;
  ~RegKey() { Reset(); }

  [[nodiscard]] LONG Open(HKEY parent, const std::u16string& path);
  [[nodiscard]] LONG Create(HKEY parent, const std::u16string& path);
  HKEY Get() const { return key_; }
  void Reset();

  // A string value (REG_SZ or REG_EXPAND_SZ) without its terminating zeros; type receives
  // the stored type.
  std::optional<std::u16string> ReadString(const char16_t* name, DWORD* type = nullptr) const;
  // Subkey names in the registry's order; names that do not fit a key name are skipped. A
  // failing enumeration (a damaged or unreadable registry) throws RegistryReadError.
  std::vector<std::u16string> SubkeyNames() const;

 private:
  HKEY key_ = nullptr;
};

}  // namespace comrt::com
