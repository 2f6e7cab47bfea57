// UTF-8 and UTF-16 conversion, the one set of rules for the runtime, the modules, the command
// and the tests (a static library of its own, since libcomrt exports only its C interface).
//
// Text (key, value, stream and resource names) converts strictly: malformed input (bad
// sequences, lone surrogates, overlong forms) gives nullopt.
//
// File names are bytes on Linux and arrive as UTF-16: valid text is UTF-8, and each byte
// 0x80..0xFF that is not part of a valid UTF-8 sequence stands as the lone surrogate
// U+DC80..U+DCFF, so every name a file system holds, UTF-8 or not, survives the trip both ways.
// Any other invalid UTF-16, and a zero, which would cut the name, cannot be converted.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace comrt {

std::optional<std::u16string> Utf8ToUtf16(std::string_view text);
std::optional<std::string> Utf16ToUtf8(std::u16string_view text);

// The UTF-16 form of file system bytes; never fails.
std::u16string FileNameToUtf16(std::string_view bytes);
// The file system bytes of a UTF-16 name.
std::optional<std::string> FileNameFromUtf16(std::u16string_view name);

}  // namespace comrt
