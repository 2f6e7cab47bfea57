/*
 * Converts profile bytes to and from hexadecimal text headed by a name line and a length line. The
 * encoder reserves its string from RawProfileTextSize, so that formula must follow any change to
 * the layout. The decoder is looser than the encoder: it skips the name unread, takes digits of
 * either case and accepts white space anywhere among them.
 */
#include "core/metadata/raw_profile.h"

#include <algorithm>
#include <cstdio>

namespace vx {

namespace {

constexpr size_t kBytesPerLine = 36;

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool IsSpace(char c) { return c == ' ' || c == '\n' || c == '\r' || c == '\t'; }

}  // namespace

// A bare prefix with no name after it also yields empty. The result is a view into keyword's
// characters and must not outlive them.
std::string_view RawProfileName(std::string_view keyword) {
  if (keyword.size() <= kRawProfileKeyword.size() ||
      keyword.substr(0, kRawProfileKeyword.size()) != kRawProfileKeyword)
    return {};
  return keyword.substr(kRawProfileKeyword.size());
}

std::optional<Bytes> DecodeRawProfile(std::string_view text) {
  size_t at = 0;
  while (at < text.size() && IsSpace(text[at])) ++at;
  while (at < text.size() && text[at] != '\n') ++at;  // the name
  while (at < text.size() && IsSpace(text[at])) ++at;
  uint64_t length = 0;
  const size_t digits = at;
  while (at < text.size() && text[at] >= '0' && text[at] <= '9') {
    length = length * 10 + static_cast<uint64_t>(text[at] - '0');
    // Testing inside the loop also keeps the multiplication from overflowing on a long run of
    // digits.
    if (length > text.size()) return std::nullopt;  // two digits per byte at least
    ++at;
  }
  if (at == digits || length == 0) return std::nullopt;
  Bytes bytes;
  bytes.reserve(static_cast<size_t>(length));
  // -1 means that no half byte is waiting; the two digits of a byte may stand on different lines.
  int high = -1;
  for (; at < text.size() && bytes.size() < length; ++at) {
    const int v = HexValue(text[at]);
    if (v < 0) {
      if (!IsSpace(text[at])) return std::nullopt;
      continue;
    }
    if (high < 0) {
      high = v;
    } else {
      bytes.push_back(static_cast<uint8_t>(high << 4 | v));
      high = -1;
    }
  }
  if (bytes.size() != length) return std::nullopt;
  return bytes;
}

size_t RawProfileTextSize(std::string_view name, size_t bytes) {
  // Rounded up: 40 bytes named "exif" take 2 lines, and 1 + 4 + 1 + 8 + 1 + 80 + 2 = 97 characters
  // in all.
  const size_t lines = (bytes + kBytesPerLine - 1) / kBytesPerLine;
  return 1 + name.size() + 1 + std::max<size_t>(8, std::to_string(bytes).size()) + 1 + 2 * bytes +
         lines;
}

std::string EncodeRawProfile(std::string_view name, const Bytes& bytes) {
  static const char kHex[] = "0123456789abcdef";
  std::string text;
  text.reserve(RawProfileTextSize(name, bytes.size()));
  char length[32];
  std::snprintf(length, sizeof length, "%8zu", bytes.size());
  text += '\n';
  text += name;
  text += '\n';
  text += length;
  text += '\n';
  for (size_t i = 0; i < bytes.size(); ++i) {
    text += kHex[bytes[i] >> 4];
    text += kHex[bytes[i] & 15];
    if ((i + 1) % kBytesPerLine == 0 || i + 1 == bytes.size()) text += '\n';
  }
  return text;
}

}  // namespace vx
