// Registry set-up for the class-loading and categories tests.
#pragma once

#include <string>

#include "comrt/alloc.h"
#include "comrt/registry.h"

namespace comtest {

// The buffer fits the braced form exactly: 32 hex digits, 4 hyphens and 2 braces make 38
// characters, plus the terminating null.
inline std::u16string GuidText(REFGUID guid) {
  OLECHAR text[39];
  StringFromGUID2(guid, text, 39);
  return text;
}

// Creates path under the classes root and sets its default value (when given).
inline bool SetDefault(const std::u16string& path, const std::u16string* value,
                       DWORD type = REG_SZ) {
  HKEY key = nullptr;
  if (RegCreateKeyExW(HKEY_CLASSES_ROOT, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                      nullptr) != ERROR_SUCCESS) {
    return false;
  }
  LONG rc = ERROR_SUCCESS;
  // A null value writes nothing, so rc keeps ERROR_SUCCESS and creating or opening the key is
  // enough to succeed.
  if (value != nullptr) {
    // The byte count includes the terminating null: the 12 characters of Test.Thing.2 give (12 +
    // 1) * 2 = 26 bytes.
    rc = RegSetValueExW(key, nullptr, 0, type, reinterpret_cast<const BYTE*>(value->c_str()),
                        static_cast<DWORD>((value->size() + 1) * 2));
  }
  RegCloseKey(key);
  return rc == ERROR_SUCCESS;
}

inline bool SetDefault(const std::u16string& path, const std::u16string& value,
                       DWORD type = REG_SZ) {
  return SetDefault(path, &value, type);
}

inline bool KeyExists(const std::u16string& path) {
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_CLASSES_ROOT, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS)
    return false;
  RegCloseKey(key);
  return true;
}

}  // namespace comtest
