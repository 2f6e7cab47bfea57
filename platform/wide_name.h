// File names arrive as UTF-16 and reach the file system as bytes: valid text as UTF-8, and a
// lone surrogate U+DC80..U+DCFF as the single byte 0x80..0xFF it stands for, so that every
// name a file system holds, UTF-8 or not, survives the trip in both directions. The rule is the
// runtime's own (runtime/base/text_convert.h), so that the module, the runtime and the command
// agree on every name; these are the module's calls for it.
#pragma once

#include <cstdio>
#include <optional>
#include <string>

namespace vx {

// The file system bytes of a UTF-16 name, or nothing when the name is null, holds a zero or
// an unpaired surrogate other than U+DC80..U+DCFF.
std::optional<std::string> WideToUtf8(const char16_t* name);
std::optional<std::string> WideToUtf8(const char16_t* name, size_t length);

// UTF-16 form of file system bytes: UTF-8 sequences become their characters, every byte that
// is not part of one becomes the lone surrogate U+DC00 + byte.
std::u16string Utf8ToWide(const std::string& text);

// fopen with a UTF-16 name; null when the name cannot be converted or the file not opened.
FILE* WideFopen(const char16_t* name, const char* mode);

}  // namespace vx
