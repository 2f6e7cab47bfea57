// UTF-8 and UTF-16 conversion for the runtime's text at the boundary.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace comrt {

// Strict conversions: malformed input (bad sequences, lone surrogates, overlong forms)
// gives nullopt.
std::optional<std::u16string> Utf8ToUtf16(std::string_view text);
std::optional<std::string> Utf16ToUtf8(std::u16string_view text);

}  // namespace comrt
