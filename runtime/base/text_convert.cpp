/*
 * Both converters walk their input one character at a time, decode it and append it in the other
 * encoding. The public functions only choose a converter and a StrayBytes policy, so strict text
 * and file names share the same decoding rules. Refuse ends the conversion with nullopt at the
 * first bad sequence, while AsSurrogates carries a stray byte through as a surrogate and back.
 */
#include "runtime/base/text_convert.h"

#include <cstdint>

namespace comrt {

namespace {

// What becomes of a byte that is not part of a valid UTF-8 sequence, and of the lone
// surrogate that stands for one.
enum class StrayBytes { Refuse, AsSurrogates };

struct Decoded {
  char32_t c;
  size_t length;  // 0: no complete, shortest-form sequence of a scalar value starts here
};

// The text must not be empty, since its first byte is read unchecked. A length of 0 leaves it to
// ToUtf16 to refuse or substitute.
Decoded DecodeUtf8(std::string_view text) {
  const auto lead = static_cast<uint8_t>(text[0]);
  if (lead < 0x80) return {lead, 1};
  const size_t length = (lead & 0xE0) == 0xC0   ? 2
                        : (lead & 0xF0) == 0xE0 ? 3
                        : (lead & 0xF8) == 0xF0 ? 4
                                                : 0;
  if (length == 0 || length > text.size()) return {0, 0};
  // Drops the length marker bits: 0x1F is kept for two bytes, 0x0F for three, 0x07 for four.
  char32_t c = lead & (0x7Fu >> length);
  for (size_t k = 1; k < length; ++k) {
    const auto next = static_cast<uint8_t>(text[k]);
    if ((next & 0xC0) != 0x80) return {0, 0};
    c = (c << 6) | (next & 0x3Fu);
  }
  static constexpr char32_t kLeast[] = {0, 0, 0x80, 0x800, 0x10000};
  // Overlong forms end here: C0 80 decodes to 0, below the two-byte minimum of 0x80.
  if (c < kLeast[length] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return {0, 0};
  return {c, length};
}

void AppendUtf16(std::u16string& out, char32_t c) {
  if (c >= 0x10000) {
    // U+1F600 leaves 0xF600: the upper ten bits give D83D, the lower ten DE00.
    out += static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10));
    out += static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
  } else {
    out += static_cast<char16_t>(c);
  }
}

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

std::optional<std::u16string> ToUtf16(std::string_view text, StrayBytes stray) {
  std::u16string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    Decoded d = DecodeUtf8(text.substr(i));
    if (d.length == 0) {
      if (stray == StrayBytes::Refuse) return std::nullopt;
      // Consumes one byte only, so decoding resumes right behind it: E2 82 41 becomes DCE2, DC82,
      // 0041. ASCII always decodes, so the surrogate stays within DC80..DCFF.
      d = {static_cast<char32_t>(0xDC00 + static_cast<uint8_t>(text[i])), 1};
    }
    AppendUtf16(out, d.c);
    i += d.length;
  }
  return out;
}

std::optional<std::string> ToUtf8(std::u16string_view text, StrayBytes stray) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    const char16_t u = text[i];
    if (u >= 0xD800 && u <= 0xDBFF) {
      // A high surrogate without its low half fails under both policies, because no stray byte is
      // ever mapped to one.
      if (i + 1 >= text.size() || text[i + 1] < 0xDC00 || text[i + 1] > 0xDFFF) return std::nullopt;
      AppendUtf8(out,
                 0x10000 + ((static_cast<char32_t>(u) - 0xD800) << 10) + (text[++i] - 0xDC00u));
    } else if (u >= 0xDC80 && u <= 0xDCFF && stray == StrayBytes::AsSurrogates) {
      out += static_cast<char>(u - 0xDC00);
    } else if (u >= 0xDC00 && u <= 0xDFFF) {
      return std::nullopt;
    } else {
      AppendUtf8(out, u);
    }
  }
  return out;
}

}  // namespace

std::optional<std::u16string> Utf8ToUtf16(std::string_view text) {
  return ToUtf16(text, StrayBytes::Refuse);
}

std::optional<std::string> Utf16ToUtf8(std::u16string_view text) {
  return ToUtf8(text, StrayBytes::Refuse);
}

std::u16string FileNameToUtf16(std::string_view bytes) {
  // ToUtf16 returns nullopt only under Refuse, so the optional holds a value here.
  return *ToUtf16(bytes, StrayBytes::AsSurrogates);
}

std::optional<std::string> FileNameFromUtf16(std::u16string_view name) {
  if (name.find(u'\0') != std::u16string_view::npos) return std::nullopt;
  return ToUtf8(name, StrayBytes::AsSurrogates);
}

}  // namespace comrt
