// The two rules of the one conversion: text converts strictly, file names keep every byte.
#include "runtime/base/text_convert.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

using Wide = std::optional<std::u16string>;
using Bytes = std::optional<std::string>;

// A byte that is no part of valid UTF-8 becomes the lone low surrogate 0xDC00 + byte in a file
// name, so 0xFF gives U+DCFF, while the text rule refuses the whole string. An encoded surrogate
// has to count as invalid too: ED B3 BF would decode to U+DCFF, the unit that already stands for a
// lone 0xFF, and the two names could no longer be told apart.
TEST(TextConvert, BytesToUtf16UnderEachRule) {
  const struct {
    const char* what;
    std::string bytes;
    Wide asText;  // nullopt: refused
    std::u16string asFileName;
  } rows[] = {
      {"ASCII", "a.png", u"a.png", u"a.png"},
      {"every length of UTF-8", "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80", u"\u00E9\u20AC\U0001F600",
       u"\u00E9\u20AC\U0001F600"},
      {"0xFF", "set\xFF", std::nullopt, u"set\xDCFF"},
      {"0xE9 alone, as Latin-1 writes it", "pr\xE9-fix", std::nullopt, u"pr\xDCE9-fix"},
      {"a lead byte cut short before ASCII", "\xE2\x82-", std::nullopt, u"\xDCE2\xDC82-"},
      {"an overlong form", "\xC0\xAF", std::nullopt, u"\xDCC0\xDCAF"},
      {"an encoded surrogate", "\xED\xB3\xBF", std::nullopt, u"\xDCED\xDCB3\xDCBF"},
      {"past U+10FFFF", "\xF4\x90\x80\x80", std::nullopt, u"\xDCF4\xDC90\xDC80\xDC80"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    EXPECT_EQ(comrt::Utf8ToUtf16(row.bytes), row.asText);
    EXPECT_EQ(comrt::FileNameToUtf16(row.bytes), row.asFileName);
    EXPECT_EQ(comrt::FileNameFromUtf16(row.asFileName), row.bytes);  // and back, whole
  }
}

TEST(TextConvert, Utf16ToBytesUnderEachRule) {
  const struct {
    const char* what;
    std::u16string wide;
    Bytes asText;
    // Only U+DC80 to U+DCFF stand for bytes, so DC7F and DD00 have no byte to go back to. A high
    // surrogate in front wins: D800 DCFF is the pair for U+100FF and becomes F0 90 83 BF, not a
    // lone 0xFF.
    Bytes asFileName;
  } rows[] = {
      {"a pair", u"\U0001F600", "\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},
      {"a byte's surrogate", u"x\xDCFF", std::nullopt, "x\xFF"},
      {"the lowest byte's", u"\xDC80", std::nullopt, "\x80"},
      {"a low surrogate below the bytes", u"\xDC7F", std::nullopt, std::nullopt},
      {"a low surrogate above them", u"\xDD00", std::nullopt, std::nullopt},
      {"a high surrogate alone", u"a\xD800", std::nullopt, std::nullopt},
      {"a high surrogate before a byte's", u"\xD800\xDCFF", "\xF0\x90\x83\xBF", "\xF0\x90\x83\xBF"},
      {"two high surrogates", u"\xDBFF\xD800", std::nullopt, std::nullopt},
      {"a zero, which would cut a name", std::u16string(u"a\0b", 3), std::string("a\0b", 3),
       std::nullopt},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    EXPECT_EQ(comrt::Utf16ToUtf8(row.wide), row.asText);
    EXPECT_EQ(comrt::FileNameFromUtf16(row.wide), row.asFileName);
  }
}

}  // namespace
