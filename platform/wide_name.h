// File names arrive as UTF-16 and reach the file system as UTF-8.
#pragma once

#include <cstdio>
#include <optional>
#include <string>

namespace vx {

// UTF-8 form of a zero-terminated UTF-16 name, or nothing when the name is not valid UTF-16
// (an unpaired surrogate) or is null.
std::optional<std::string> WideToUtf8(const char16_t* name);
std::optional<std::string> WideToUtf8(const char16_t* name, size_t length);

// UTF-16 form of UTF-8 text; invalid sequences become U+FFFD.
std::u16string Utf8ToWide(const std::string& text);

// fopen with a UTF-16 name; null when the name cannot be converted or the file not opened.
FILE* WideFopen(const char16_t* name, const char* mode);

}  // namespace vx
