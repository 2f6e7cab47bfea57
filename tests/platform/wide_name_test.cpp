// File names between UTF-16 and the file system's bytes, both ways.
#include "platform/wide_name.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <string>

#include "tests/support/test_support.h"

namespace {

// Bytes that are not valid UTF-8 each become one lone low surrogate, U+DC00 plus the byte, so 0xFF
// turns into U+DCFF and converts back to 0xFF. The bad rows show that a rejected sequence is
// escaped byte by byte and not replaced as a whole.
TEST(WideName, EveryByteStringSurvivesTheRoundTrip) {
  struct Row {
    const char* what;
    std::string bytes;
    std::u16string wide;
  };
  const Row rows[] = {
      {"ASCII", "photo.png", u"photo.png"},
      {"UTF-8 text", "caf\xC3\xA9 \xF0\x9F\x98\x80.jpg", u"caf\u00E9 \U0001F600.jpg"},
      {"Latin-1 bytes", "x\xFF\xFE.png", u"x\xDCFF\xDCFE.png"},
      {"a lead byte without its tail", "a\xC3.bmp", u"a\xDCC3.bmp"},
      {"an overlong slash", "\xC0\xAF", u"\xDCC0\xDCAF"},
      {"an encoded surrogate", "\xED\xA0\x80", u"\xDCED\xDCA0\xDC80"},
      {"past U+10FFFF", "\xF4\x90\x80\x80", u"\xDCF4\xDC90\xDC80\xDC80"},
      {"a cut four-byte sequence", "\xF0\x9F\x98", u"\xDCF0\xDC9F\xDC98"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    EXPECT_EQ(vx::Utf8ToWide(row.bytes), row.wide);
    EXPECT_EQ(vx::WideToUtf8(row.wide.c_str()), row.bytes);
  }
}

// Only U+DC80 to U+DCFF stand for escaped bytes. U+DC7F and U+DD00 lie just outside that range,
// and the other two names hold high surrogates with no low one after them.
TEST(WideName, OtherLoneSurrogatesAndZerosNameNothing) {
  const std::u16string refused[] = {u"a\xD800", u"\xDC7F", u"\xDD00z", u"\xDBFF\xD800"};
  for (const std::u16string& name : refused) {
    SCOPED_TRACE(testing::PrintToString(name.size()));
    EXPECT_FALSE(vx::WideToUtf8(name.c_str()).has_value());
  }
  const char16_t withZero[] = {u'a', 0, u'b'};
  // The explicit length makes the zero part of the name; without it the text would end at "a".
  EXPECT_FALSE(vx::WideToUtf8(withZero, 3).has_value());
  EXPECT_FALSE(vx::WideToUtf8(nullptr).has_value());
}

TEST(WideName, AFileWhoseNameIsNotUtf8OpensByItsWideName) {
  vxtest::TempDir dir;
  const std::string name = (dir.path() / "x\xFF\xFE.bin").string();
  // The temporary stream closes at the end of this statement, so the five bytes are in the file
  // before it is opened again.
  std::ofstream(name) << "bytes";
  FILE* file = vx::WideFopen(vx::Utf8ToWide(name).c_str(), "rb");
  ASSERT_NE(file, nullptr);
  char text[8] = {};
  EXPECT_EQ(std::fread(text, 1, sizeof text, file), 5u);
  std::fclose(file);
  EXPECT_STREQ(text, "bytes");
}

}  // namespace
