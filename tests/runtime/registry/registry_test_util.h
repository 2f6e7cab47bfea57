// Small helpers over the registry calls for the registry tests.
#pragma once

#include <string>
#include <vector>

#include "comrt/registry.h"

namespace regtest {

inline LONG CreateKey(HKEY parent, const std::u16string& path, HKEY* key,
                      DWORD* disposition = nullptr) {
  return RegCreateKeyExW(parent, path.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS,
                         nullptr, key, disposition);
}

inline LONG OpenKey(HKEY parent, const std::u16string& path, HKEY* key) {
  return RegOpenKeyExW(parent, path.c_str(), 0, KEY_READ, key);
}

inline LONG SetString(HKEY key, const char16_t* name, const std::u16string& text) {
  return RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                        static_cast<DWORD>((text.size() + 1) * 2));
}

inline std::u16string GetString(HKEY key, const char16_t* name, LONG* rc) {
  char16_t buffer[512] = {};
  DWORD size = sizeof buffer - 2;
  DWORD type = 0;
  *rc = RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(buffer), &size);
  return *rc == ERROR_SUCCESS ? std::u16string(buffer) : std::u16string();
}

inline std::vector<std::u16string> SubkeyNames(HKEY key) {
  std::vector<std::u16string> names;
  for (DWORD i = 0;; ++i) {
    char16_t name[256];
    DWORD length = 256;
    if (RegEnumKeyExW(key, i, name, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) {
      break;
    }
    names.emplace_back(name, length);
  }
  return names;
}

inline std::vector<std::u16string> ValueNames(HKEY key) {
  std::vector<std::u16string> names;
  for (DWORD i = 0;; ++i) {
    char16_t name[256];
    DWORD length = 256;
    if (RegEnumValueW(key, i, name, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) {
      break;
    }
    names.emplace_back(name, length);
  }
  return names;
}

}  // namespace regtest
