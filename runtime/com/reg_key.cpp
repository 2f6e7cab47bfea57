/*
 * Opens or creates registry keys into one owned handle, then reads strings and subkey names
 * through it. A key must be held before either read, and opening another replaces it.
 */
#include "runtime/com/reg_key.h"

namespace comrt::com {

LONG RegKey::Open(HKEY parent, const std::u16string& path) {
  // Closing first keeps a reused holder from leaking its old key, so parent must not be the key
  // held here.
  Reset();
  return RegOpenKeyExW(parent, path.c_str(), 0, KEY_READ, &key_);
}

LONG RegKey::Create(HKEY parent, const std::u16string& path) {
  Reset();
  return RegCreateKeyExW(parent, path.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS,
                         nullptr, &key_, nullptr);
}

void RegKey::Reset() {
  if (key_ != nullptr) RegCloseKey(key_);
  key_ = nullptr;
}

std::optional<std::u16string> RegKey::ReadString(const char16_t* name, DWORD* type) const {
  DWORD kind = 0;
  DWORD size = 0;
  if (RegQueryValueExW(key_, name, nullptr, &kind, nullptr, &size) != ERROR_SUCCESS) {
    return std::nullopt;
  }
  if (type != nullptr) *type = kind;
  if (kind != REG_SZ && kind != REG_EXPAND_SZ) return std::nullopt;
  // Two spare zero bytes keep the buffer non-empty even for a zero-length value. A stored "ab"
  // with terminator gives size 6, three units, then two after trimming.
  std::vector<BYTE> data(size + 2, 0);
  if (RegQueryValueExW(key_, name, nullptr, &kind, data.data(), &size) != ERROR_SUCCESS) {
    return std::nullopt;
  }
  std::u16string text(size / 2, u'\0');
  if (!text.empty()) std::memcpy(text.data(), data.data(), text.size() * 2);
  while (!text.empty() && text.back() == 0) text.pop_back();
  // Text after an embedded zero is not part of the string.
  text.resize(std::char_traits<char16_t>::length(text.c_str()));
  return text;
}

std::vector<std::u16string> RegKey::SubkeyNames() const {
  std::vector<std::u16string> names;
  WCHAR name[256];
  for (DWORD index = 0;; ++index) {
    DWORD length = 256;
    const LONG rc = RegEnumKeyExW(key_, index, name, &length, nullptr, nullptr, nullptr, nullptr);
    // The index still advances here, so an overlong name cannot stall the loop.
    if (rc == ERROR_MORE_DATA) continue;
    if (rc == ERROR_NO_MORE_ITEMS) break;
    if (rc != ERROR_SUCCESS) throw RegistryReadError{rc};
    names.emplace_back(name, length);
  }
  return names;
}

}  // namespace comrt::com
