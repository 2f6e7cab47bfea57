// The registry's record of the in-process modules it has held: for each module file name,
// whether the module was last registered or unregistered, and from which path. Modules leave it
// alone; the tools that register them (comrt-regsvr, a host's own register command) keep it, so
// that a host that registers its modules by itself can tell a registry that never held one from
// one in which it was unregistered on purpose:
//
//   HKCR\ComrtModules\<file name>   State = "registered" | "unregistered", Path = the module
//
// Names and paths are the file system's bytes; a byte outside printable ASCII, '%' and '\' are
// kept as %XX, so that any name the file system holds has one key.
#pragma once

#include <string>
#include <string_view>

#include "comrt/registry.h"

namespace comrt {

enum class ModuleState { Unknown, Registered, Unregistered };

namespace module_record {

inline std::u16string Escaped(std::string_view bytes) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::u16string text;
  for (const char c : bytes) {
    const auto b = static_cast<unsigned char>(c);
    if (b > 0x20 && b < 0x7F && b != '%' && b != '\\') {
      text += static_cast<char16_t>(b);
    } else {
      text += u'%';
      text += static_cast<char16_t>(kHex[b >> 4]);
      text += static_cast<char16_t>(kHex[b & 15]);
    }
  }
  return text;
}

inline int HexDigit(char16_t c) {
  if (c >= u'0' && c <= u'9') return c - u'0';
  if (c >= u'A' && c <= u'F') return c - u'A' + 10;
  return -1;
}

inline std::string Unescaped(std::u16string_view text) {
  std::string bytes;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == u'%' && i + 2 < text.size() && HexDigit(text[i + 1]) >= 0 &&
        HexDigit(text[i + 2]) >= 0) {
      bytes += static_cast<char>(HexDigit(text[i + 1]) * 16 + HexDigit(text[i + 2]));
      i += 2;
    } else if (text[i] < 0x80) {
      bytes += static_cast<char>(text[i]);
    }
  }
  return bytes;
}

inline std::u16string KeyOf(std::string_view file) { return u"ComrtModules\\" + Escaped(file); }

inline std::u16string ReadText(HKEY key, const char16_t* name) {
  char16_t text[4096] = {};
  DWORD size = sizeof(text) - sizeof(char16_t);
  DWORD type = 0;
  if (RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(text), &size) !=
          ERROR_SUCCESS ||
      type != REG_SZ)
    return {};
  return std::u16string(text);
}

inline LSTATUS WriteText(HKEY key, const char16_t* name, const std::u16string& value) {
  return RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                        static_cast<DWORD>((value.size() + 1) * sizeof(char16_t)));
}

}  // namespace module_record

// What the registry last recorded of the module file name (Unknown: it never held it, as far as
// any registering tool told it); *path, when not null, gets the path recorded with it.
inline ModuleState ReadModuleRecord(std::string_view file, std::string* path = nullptr) {
  HKEY key = nullptr;
  const std::u16string name = module_record::KeyOf(file);
  if (RegOpenKeyExW(HKEY_CLASSES_ROOT, name.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS)
    return ModuleState::Unknown;
  const std::u16string state = module_record::ReadText(key, u"State");
  if (path != nullptr) *path = module_record::Unescaped(module_record::ReadText(key, u"Path"));
  RegCloseKey(key);
  if (state == u"registered") return ModuleState::Registered;
  if (state == u"unregistered") return ModuleState::Unregistered;
  return ModuleState::Unknown;
}

// Records, in one transaction, that the module file name was registered or unregistered from
// path.
inline LSTATUS WriteModuleRecord(std::string_view file, ModuleState state, std::string_view path) {
  RegistryBatch batch;
  if (batch.Status() != ERROR_SUCCESS) return batch.Status();
  HKEY key = nullptr;
  const std::u16string name = module_record::KeyOf(file);
  LSTATUS rc = RegCreateKeyExW(HKEY_CLASSES_ROOT, name.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                               KEY_WRITE, nullptr, &key, nullptr);
  if (rc != ERROR_SUCCESS) return rc;
  rc = module_record::WriteText(key, u"State",
                                state == ModuleState::Registered ? u"registered" : u"unregistered");
  if (rc == ERROR_SUCCESS)
    rc = module_record::WriteText(key, u"Path", module_record::Escaped(path));
  RegCloseKey(key);
  return rc == ERROR_SUCCESS ? batch.Commit() : rc;
}

}  // namespace comrt
