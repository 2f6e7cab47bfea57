/*
 * Implements the registry helpers shared by registration code, built directly on the Reg* calls
 * and returning their codes. KeyHasContent answers by enumerating, and treats an unexpected result
 * as content so that its caller keeps the key.
 */
#include "runtime/registrar/registry_writer.h"

namespace comrt {

LONG SetStringValue(HKEY parent, const std::u16string& path, const std::u16string& name,
                    const std::u16string& text) {
  RegKey key;
  LONG rc = RegCreateKeyExW(parent, path.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                            KEY_ALL_ACCESS, nullptr, key.Put(), nullptr);
  if (rc != ERROR_SUCCESS) return rc;
  // The size is in bytes and counts the terminator.
  const auto bytes = static_cast<DWORD>((text.size() + 1) * sizeof(char16_t));
  return RegSetValueExW(key.Get(), name.empty() ? nullptr : name.c_str(), 0, REG_SZ,
                        reinterpret_cast<const BYTE*>(text.c_str()), bytes);
}

LONG DeleteKeyTree(HKEY parent, const std::u16string& path) {
  const LONG rc = RegDeleteTreeW(parent, path.c_str());
  return rc == ERROR_FILE_NOT_FOUND ? ERROR_SUCCESS : rc;
}

bool KeyHasContent(HKEY key) {
  // Room for the longest key name, 255 characters, plus the terminator.
  char16_t name[256];
  DWORD length = 256;
  const LONG sub = RegEnumKeyExW(key, 0, name, &length, nullptr, nullptr, nullptr, nullptr);
  if (sub != ERROR_NO_MORE_ITEMS) return true;
  for (DWORD i = 0;; ++i) {
    // Two units are enough to tell the default value's empty name, which reports length 0 and lets
    // the loop go on, from a named value.
    char16_t valueName[2];
    DWORD nameLength = 2;
    const LONG rc =
        RegEnumValueW(key, i, valueName, &nameLength, nullptr, nullptr, nullptr, nullptr);
    if (rc == ERROR_NO_MORE_ITEMS) return false;
    // A longer name does not fit and reports ERROR_MORE_DATA: a named value.
    if (rc != ERROR_SUCCESS || nameLength != 0) return true;
  }
}

}  // namespace comrt
