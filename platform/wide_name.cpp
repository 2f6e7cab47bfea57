/*
 * Converts file names between UTF-16 and the byte strings the system calls take. Bytes that are
 * not UTF-8 become lone surrogates 0xDC80 to 0xDCFF in Utf8ToWide, and WideToUtf8 turns them back
 * into the same bytes, so that a file with such a name can still be opened. Other unpaired
 * surrogates and embedded zeros make WideToUtf8 fail rather than yield a different name.
 */
#include "platform/wide_name.h"

#include <utility>

namespace vx {

namespace {
// The lead byte's high bits give the sequence length and each following byte carries six bits:
// U+20AC becomes E2 82 AC.
void AppendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}
}  // namespace

std::optional<std::string> WideToUtf8(const char16_t* name, size_t length) {
  if (name == nullptr) return std::nullopt;
  std::string out;
  out.reserve(length);
  for (size_t i = 0; i < length; ++i) {
    const char16_t u = name[i];
    if (u == 0) return std::nullopt;  // an embedded zero would silently cut the name
    if (u >= 0xD800 && u <= 0xDBFF) {
      // A high surrogate needs a low one right after it. D83D DE00 gives 0x10000 + (0x3D << 10) +
      // 0x200 = 0x1F600.
      if (i + 1 >= length || name[i + 1] < 0xDC00 || name[i + 1] > 0xDFFF) return std::nullopt;
      const char32_t c =
          0x10000 + ((static_cast<char32_t>(u) - 0xD800) << 10) + (name[i + 1] - 0xDC00);
      AppendUtf8(out, c);
      ++i;
    } else if (u >= 0xDC80 && u <= 0xDCFF) {
      out += static_cast<char>(u - 0xDC00);  // a byte that was not UTF-8
    } else if (u >= 0xDC00 && u <= 0xDFFF) {
      return std::nullopt;
    } else {
      AppendUtf8(out, u);
    }
  }
  return out;
}

std::optional<std::string> WideToUtf8(const char16_t* name) {
  if (name == nullptr) return std::nullopt;
  size_t n = 0;
  while (name[n] != 0) ++n;
  return WideToUtf8(name, n);
}

namespace {
// The character of the UTF-8 sequence at s[0..n) and its length, or length 0 when the bytes
// there are no complete, shortest-form sequence of a scalar value.
std::pair<char32_t, size_t> DecodeUtf8(const unsigned char* s, size_t n) {
  const unsigned char b = s[0];
  if (b < 0x80) return {b, 1};
  const size_t len = (b & 0xE0) == 0xC0 ? 2 : (b & 0xF0) == 0xE0 ? 3 : (b & 0xF8) == 0xF0 ? 4 : 0;
  if (len == 0 || len > n) return {0, 0};
  // The shift leaves just the lead byte's payload: masks 0x1F, 0x0F and 0x07 for lengths 2, 3 and
  // 4.
  char32_t c = b & (0x7F >> len);
  for (size_t k = 1; k < len; ++k) {
    if ((s[k] & 0xC0) != 0x80) return {0, 0};
    c = (c << 6) | (s[k] & 0x3Fu);
  }
  // Smallest character that needs each length, indexed by it. C0 80 decodes to 0, below 0x80, and
  // is rejected as an overlong form.
  static constexpr char32_t kLeast[] = {0, 0, 0x80, 0x800, 0x10000};
  if (c < kLeast[len] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return {0, 0};
  return {c, len};
}
}  // namespace

std::u16string Utf8ToWide(const std::string& text) {
  std::u16string out;
  out.reserve(text.size());
  const auto* s = reinterpret_cast<const unsigned char*>(text.data());
  const size_t n = text.size();
  for (size_t i = 0; i < n;) {
    auto [c, len] = DecodeUtf8(s + i, n - i);
    if (len == 0) {
      // Only this one byte is consumed, and decoding starts anew at the next. ASCII bytes always
      // decode, so the byte is at least 0x80 and the result stays within 0xDC80 to 0xDCFF.
      c = 0xDC00 + s[i];  // the byte itself, as a lone surrogate
      len = 1;
    }
    if (c >= 0x10000) {
      out += static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10));
      out += static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
    } else {
      out += static_cast<char16_t>(c);
    }
    i += len;
  }
  return out;
}

FILE* WideFopen(const char16_t* name, const char* mode) {
  const auto path = WideToUtf8(name);
  if (!path || path->empty()) return nullptr;
  return std::fopen(path->c_str(), mode);
}

}  // namespace vx
