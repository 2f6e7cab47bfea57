// The text entries a file carries: PNG keywords and texts (Latin-1 in tEXt and zTXt, UTF-8 in
// iTXt) and JPEG comments, all held as UTF-8.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vx {

// The keyword a JPEG comment travels under; any case of it names a comment.
constexpr std::string_view kCommentKeyword = "Comment";
bool IsCommentKeyword(std::string_view keyword);

bool ValidUtf8(std::string_view text);
std::string Latin1ToUtf8(std::string_view text);
// Nothing when the text is not valid UTF-8 or holds a character beyond U+00FF.
std::optional<std::string> Utf8ToLatin1(std::string_view text);

// A JPEG comment's bytes as UTF-8: taken as UTF-8 when they are valid UTF-8, else as Latin-1.
std::string CommentText(const uint8_t* data, size_t size);

// Whether a Latin-1 keyword is one PNG allows: 1 to 79 printable characters, no space at
// either end and no two spaces in a row.
bool PngKeywordValid(std::string_view latin1);

}  // namespace vx
