// Reads the whole classes root into sorted text lines, so that tests can compare registry
// states exactly:
//   key\path
//   key\path : name = sz:text | dword:123 | binary:0a0b | expand:text   (name "@" = default)
#pragma once

#include <cstring>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "comrt/registry.h"

namespace vxtest {

// Walks the classes root depth first and turns each key it can open, and each value it reads, into
// one line of text. DumpKey collects the lines in a set shared by the whole recursion, so their
// order comes from sorting and not from enumeration. Characters outside ASCII become '?', one per
// UTF-16 unit, so names that differ only there give equal lines.
inline std::string Narrow(std::u16string_view text) {
  std::string out;
  for (char16_t c : text) out += c < 0x80 ? static_cast<char>(c) : '?';
  return out;
}

inline std::string ValueText(DWORD type, const std::vector<BYTE>& data) {
  static const char kHex[] = "0123456789abcdef";
  if (type == REG_SZ || type == REG_EXPAND_SZ) {
    std::u16string text(reinterpret_cast<const char16_t*>(data.data()), data.size() / 2);
    // Drops one terminating null, so text stored with or without it dumps the same.
    if (!text.empty() && text.back() == 0) text.pop_back();
    return (type == REG_SZ ? "sz:" : "expand:") + Narrow(text);
  }
  // A REG_DWORD of any other size falls through to the hex form.
  if (type == REG_DWORD && data.size() == 4) {
    DWORD v = 0;
    std::memcpy(&v, data.data(), 4);
    return "dword:" + std::to_string(v);
  }
  std::string out = "binary:";
  for (BYTE b : data) {
    out += kHex[b >> 4];
    out += kHex[b & 15];
  }
  return out;
}

inline void DumpKey(HKEY key, const std::string& path, std::set<std::string>& lines) {
  // The root has an empty path and gets no line of its own.
  if (!path.empty()) lines.insert(path);
  for (DWORD i = 0;; ++i) {
    char16_t name[16384];
    // The call overwrites both lengths with the sizes it returned, so they are set to full
    // capacity again for each value.
    DWORD nameLength = 16384;
    DWORD type = 0;
    BYTE data[8192];
    DWORD size = sizeof data;
    if (RegEnumValueW(key, i, name, &nameLength, nullptr, &type, data, &size) != ERROR_SUCCESS)
      break;
    const std::string valueName = nameLength == 0 ? "@" : Narrow({name, nameLength});
    std::string line = path;
    line += " : ";
    line += valueName;
    line += " = ";
    line += ValueText(type, {data, data + size});
    lines.insert(std::move(line));
  }
  for (DWORD i = 0;; ++i) {
    char16_t name[256];
    DWORD nameLength = 256;
    if (RegEnumKeyExW(key, i, name, &nameLength, nullptr, nullptr, nullptr, nullptr) !=
        ERROR_SUCCESS)
      break;
    HKEY sub = nullptr;
    if (RegOpenKeyExW(key, name, 0, KEY_READ, &sub) != ERROR_SUCCESS) continue;
    DumpKey(sub,
            path.empty() ? Narrow({name, nameLength}) : path + "\\" + Narrow({name, nameLength}),
            lines);
    RegCloseKey(sub);
  }
}

// Every key and value under the classes root.
inline std::set<std::string> DumpRegistry() {
  std::set<std::string> lines;
  DumpKey(HKEY_CLASSES_ROOT, "", lines);
  return lines;
}

// The lines of DumpRegistry() that start with prefix.
inline std::vector<std::string> DumpUnder(const std::string& prefix) {
  std::vector<std::string> out;
  for (const std::string& line : DumpRegistry()) {
    // Plain text comparison, not by path component: "CLSID\\{1" also matches "CLSID\\{10}", and an
    // empty prefix matches everything.
    if (line.compare(0, prefix.size(), prefix) == 0) out.push_back(line);
  }
  return out;
}

}  // namespace vxtest
