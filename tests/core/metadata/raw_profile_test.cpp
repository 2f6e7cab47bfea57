// ImageMagick's raw-profile text and the IPTC datasets of a Photoshop block: what other tools
// wrote reads back, damaged text and blocks read as absent or stop where they break.
#include "core/metadata/raw_profile.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "core/metadata/iptc_block.h"

namespace {

using vx::Bytes;

TEST(RawProfileCase, DecodesWhatImageMagickWrites) {
  // Laid out as ImageMagick 6.9.11 writes it: the name line, the length right-aligned in
  // eight columns, then the digits.
  const std::string written = "\niptc\n      10\n1c0219000561\n6c706861\n";
  // The sample's 10 bytes are 20 digits, split 12 and 8 over two lines, so a line break among the
  // digits is passed over. A length of 3 needs six digits and ABCD has four. Twenty nines exceed
  // 64 bits, so the length must not wrap round to a small number.
  const struct {
    const char* name;
    std::string text;
    std::optional<Bytes> expected;
  } rows[] = {
      {"as written", written, Bytes{0x1C, 2, 0x19, 0, 5, 'a', 'l', 'p', 'h', 'a'}},
      {"upper-case digits", "\nexif\n 2\nAB0F\n", Bytes{0xAB, 0x0F}},
      {"fewer digits than the length", "\nexif\n 3\nABCD\n", std::nullopt},
      {"no length", "\nexif\n\nABCD\n", std::nullopt},
      {"zero length", "\nexif\n 0\n", std::nullopt},
      {"a stray letter", "\nexif\n 2\nAB-CD\n", std::nullopt},
      {"a length beyond the text", "\nexif\n 99999999999999999999\nAB\n", std::nullopt},
      {"empty", "", std::nullopt},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    EXPECT_EQ(vx::DecodeRawProfile(r.text), r.expected);
  }
  const Bytes bytes(100, 0x5A);
  const std::string encoded = vx::EncodeRawProfile("iptc", bytes);
  // Fifteen characters: a newline, the four of the name, a newline, the length in eight columns
  // and its newline.
  EXPECT_EQ(encoded.substr(0, 15), "\niptc\n     100\n");
  // The size worked out from the name and the byte count must match the real text exactly.
  EXPECT_EQ(encoded.size(), vx::RawProfileTextSize("iptc", bytes.size()));
  EXPECT_EQ(vx::DecodeRawProfile(encoded), bytes);
  EXPECT_EQ(vx::RawProfileName("Raw profile type exif"), "exif");
  // A prefix with nothing after it gives the same empty name as a keyword without the prefix.
  EXPECT_EQ(vx::RawProfileName("Raw profile type "), "");
  EXPECT_EQ(vx::RawProfileName("Comment"), "");
}

TEST(IptcCase, DatasetsOfPhotoshopBlocks) {
  // Marker 0x1C, record 2, dataset 0x19, the length 3 with its high byte first, then the text.
  const Bytes iptc = {0x1C, 2, 0x19, 0, 3, 'k', 'e', 'y'};
  // A resource of another id with a named, odd-sized body before the IPTC one.
  Bytes block = {'8', 'B', 'I', 'M', 0x04, 0x25, 3, 'a', 'b', 'c', 0, 0, 0, 3, 1, 2, 3, 0};
  const Bytes app13 = vx::PhotoshopApp13(iptc);
  ASSERT_FALSE(app13.empty());
  const size_t signature = sizeof(vx::kPhotoshopApp13Signature);
  // The search takes the resources without the signature, so it is skipped here. The 3-byte body
  // before them has a pad byte, without which the next resource would be sought one byte early.
  block.insert(block.end(), app13.begin() + signature, app13.end());
  Bytes cut = block;
  // The dataset is 8 bytes long, so the cut leaves half of it; the result is then empty, not the
  // half.
  cut.resize(cut.size() - 4);
  const struct {
    const char* name;
    Bytes block;
    Bytes expected;
  } rows[] = {
      {"written here", Bytes(app13.begin() + signature, app13.end()), iptc},
      {"after another resource", block, iptc},
      {"cut inside the IPTC resource", cut, {}},
      {"no resources", Bytes{'x', 'y'}, {}},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    EXPECT_EQ(vx::IptcFromPhotoshop(r.block.data(), r.block.size()), r.expected);
  }
  // In the extended form 0x80 0x02 says that the length takes the next two bytes, here 0 1, so one
  // byte of data follows.
  const struct {
    const char* name;
    Bytes datasets;
    bool readable;
  } checks[] = {
      {"one dataset", iptc, true},
      {"padded with zeros", Bytes{0x1C, 2, 0x19, 0, 1, 'k', 0, 0}, true},
      {"extended length", Bytes{0x1C, 2, 0x78, 0x80, 2, 0, 1, 'c'}, true},
      {"length past the end", Bytes{0x1C, 2, 0x19, 0, 9, 'k'}, false},
      {"not a dataset", Bytes{0x1D, 2, 0x19, 0, 0}, false},
      {"empty", Bytes{}, false},
  };
  for (const auto& c : checks) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(vx::IptcReadable(c.datasets), c.readable);
  }
  EXPECT_TRUE(vx::PhotoshopApp13(Bytes(vx::kIptcInApp13Max, 0x1C)).size() <=
              vx::kJpegMarkerDataMax);
  // One byte over the limit yields an empty result, not a segment too long for its marker.
  EXPECT_TRUE(vx::PhotoshopApp13(Bytes(vx::kIptcInApp13Max + 1, 0x1C)).empty());
}

}  // namespace
