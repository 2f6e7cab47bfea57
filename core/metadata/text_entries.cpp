/*
 * Converts text between Latin-1 and UTF-8 and judges keywords. DecodeUtf8 is the strict decoder
 * under both ValidUtf8 and Utf8ToLatin1, which step by the length it returns and must stop on 0,
 * or they would loop for ever. CommentText tries UTF-8 first because any bytes at all can be read
 * as Latin-1.
 */
#include "core/metadata/text_entries.h"

namespace vx {

namespace {

// The length of the UTF-8 sequence at text[at] and its character, or 0 when it is not one.
size_t DecodeUtf8(std::string_view text, size_t at, uint32_t* character) {
  // Reads unchecked, so at must lie inside text, and the length test has to precede any read of a
  // later byte.
  const auto b = [&](size_t i) { return static_cast<uint8_t>(text[at + i]); };
  const uint8_t lead = b(0);
  size_t length = 0;
  uint32_t c = 0;
  if (lead < 0x80) {
    *character = lead;
    return 1;
  }
  // C0 and C1 could only begin overlong forms of ASCII, so they are refused, as are stray
  // continuation bytes.
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    c = lead & 0x1Fu;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    c = lead & 0x0Fu;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    c = lead & 0x07u;
  } else {
    return 0;
  }
  if (text.size() - at < length) return 0;
  for (size_t i = 1; i < length; ++i) {
    if ((b(i) & 0xC0) != 0x80) return 0;
    c = c << 6 | (b(i) & 0x3Fu);
  }
  // The smallest character each length may carry, indexed by length: E0 80 80 decodes to 0, below
  // 0x800, and is refused as overlong.
  const uint32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
  if (c < least[length] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return 0;
  *character = c;
  return length;
}

}  // namespace

bool IsCommentKeyword(std::string_view keyword) {
  if (keyword.size() != kCommentKeyword.size()) return false;
  for (size_t i = 0; i < keyword.size(); ++i) {
    const char a = keyword[i] >= 'A' && keyword[i] <= 'Z' ? keyword[i] - 'A' + 'a' : keyword[i];
    const char b = kCommentKeyword[i] >= 'A' && kCommentKeyword[i] <= 'Z'
                       ? kCommentKeyword[i] - 'A' + 'a'
                       : kCommentKeyword[i];
    if (a != b) return false;
  }
  return true;
}

bool ValidUtf8(std::string_view text) {
  uint32_t c = 0;
  for (size_t at = 0; at < text.size();) {
    const size_t n = DecodeUtf8(text, at, &c);
    if (n == 0) return false;
    at += n;
  }
  return true;
}

std::string Latin1ToUtf8(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (const char ch : text) {
    const auto c = static_cast<uint8_t>(ch);
    if (c < 0x80) {
      out += ch;
    } else {
      // The top two bits go into the first byte and the low six into the second: E9 becomes C3 A9.
      out += static_cast<char>(0xC0 | c >> 6);
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}

std::optional<std::string> Utf8ToLatin1(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  uint32_t c = 0;
  for (size_t at = 0; at < text.size();) {
    const size_t n = DecodeUtf8(text, at, &c);
    if (n == 0 || c > 0xFF) return std::nullopt;
    out += static_cast<char>(c);
    at += n;
  }
  return out;
}

std::string CommentText(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), data == nullptr ? 0 : size);
  // 41 E9 fails as UTF-8, since E9 needs two more bytes, and comes out as 41 C3 A9.
  return ValidUtf8(bytes) ? std::string(bytes) : Latin1ToUtf8(bytes);
}

bool PngKeywordValid(std::string_view latin1) {
  if (latin1.empty() || latin1.size() > 79 || latin1.front() == ' ' || latin1.back() == ' ')
    return false;
  for (size_t i = 0; i < latin1.size(); ++i) {
    const auto c = static_cast<uint8_t>(latin1[i]);
    // Leaves out the control codes and 160, the no-break space.
    if (!((c >= 32 && c <= 126) || c >= 161)) return false;
    if (c == ' ' && i > 0 && latin1[i - 1] == ' ') return false;
  }
  return true;
}

}  // namespace vx
