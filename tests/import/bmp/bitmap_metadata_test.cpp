// What a BMP file states besides its pixels: the facts of its header, the resolution of its
// pels-per-metre fields, and a V5 header's embedded profile, found where it lies and read by
// the reader only when it lies wholly inside the file.
#include "import/bmp/bitmap_metadata.h"

#include <gtest/gtest.h>

#include <vector>

#include "import/bmp/bitmap_reader.h"
#include "tests/support/read_back.h"
#include "tests/support/test_support.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Fills in only the fields that the depth, palette and resolution rules are tested on, so a row
// shows its case in one call; the other fields keep the defaults of BitmapInfoHeader. A clrUsed of
// 0 means that the header states no count.
vx::BitmapInfoHeader Bmp(uint16_t bits, uint32_t clrUsed = 0, int32_t xppm = 0, int32_t yppm = 0) {
  vx::BitmapInfoHeader h;
  h.biSize = 40;
  h.biBitCount = bits;
  h.biClrUsed = clrUsed;
  h.biXPelsPerMeter = xppm;
  h.biYPelsPerMeter = yppm;
  return h;
}

// Palette depths take the stated colour count when there is one, else the full table, and never
// more than the depth can index: 9 stays 9 at 4 bits, 0 gives 2 at 1 bit, and 300 at 8 bits is
// held to 256. The 16-bit row states 5 bits per channel, as uncompressed 16-bit pixels are 5-5-5.
TEST(BitmapMetadataCase, BitmapFacts) {
  const struct {
    const char* name;
    vx::BitmapInfoHeader header;
    vx::ColorType type;
    int32_t bits;
    int32_t entries;
  } rows[] = {
      {"1 bit", Bmp(1), vx::ColorType::Palette, 1, 2},
      {"4 bit, 9 used", Bmp(4, 9), vx::ColorType::Palette, 4, 9},
      {"8 bit", Bmp(8), vx::ColorType::Palette, 8, 256},
      {"8 bit, a table of 300", Bmp(8, 300), vx::ColorType::Palette, 8, 256},
      {"16 bit", Bmp(16), vx::ColorType::Rgb, 5, 0},
      {"24 bit", Bmp(24), vx::ColorType::Rgb, 8, 0},
      {"32 bit", Bmp(32), vx::ColorType::Rgba, 8, 0},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    const vx::ImageFacts f = vx::BitmapFacts(r.header);
    EXPECT_EQ(f.colorType, r.type);
    EXPECT_EQ(f.bitsPerChannel, r.bits);
    EXPECT_EQ(f.paletteEntries, r.entries);
    EXPECT_FALSE(f.interlaced);
  }
}

// A resolution is known only when both axes are positive: one zero or one negative axis is enough
// to drop the pair.
TEST(BitmapMetadataCase, BitmapResolution) {
  EXPECT_EQ(vx::BitmapResolution(Bmp(24, 0, 2835, 3780)), (vx::Resolution{2835, 3780}));
  EXPECT_FALSE(vx::BitmapResolution(Bmp(24)).Known());
  EXPECT_FALSE(vx::BitmapResolution(Bmp(24, 0, 2835, 0)).Known());
  EXPECT_FALSE(vx::BitmapResolution(Bmp(24, 0, -5, 2835)).Known());
}

// A 124-byte V5 header with the colour space, profile offset and size at their places.
std::vector<uint8_t> V5(uint32_t colorSpace, uint32_t offset, uint32_t size) {
  // Offsets here count from the start of the information header, without the 14-byte file header
  // that comes before it in a file.
  std::vector<uint8_t> h(124, 0);
  vx::StoreLe32(h.data(), 124);
  vx::StoreLe32(h.data() + 56, colorSpace);
  vx::StoreLe32(h.data() + 112, offset);
  vx::StoreLe32(h.data() + 116, size);
  return h;
}

// The profile offset counts from the information header, so 14 is added to get a file position.
// With 200 and 300 the profile spans 214 to 514, which exactly fills the 514-byte file; a size of
// 301 ends one byte outside. The offset 0xFFFFFFF0 plus 16 wraps to 0 in 32 bits, so the check has
// to be made in wider arithmetic. The V4 row offers 108 bytes, fewer than the profile fields at
// 112 and 116 need.
TEST(BitmapMetadataCase, BitmapEmbeddedProfile) {
  constexpr uint32_t kMbed = 0x4D424544, kLink = 0x4C494E4B, kSrgb = 0x73524742;
  const struct {
    const char* name;
    std::vector<uint8_t> header;
    size_t bytes;
    int64_t fileSize;
    bool found;
  } rows[] = {
      {"embedded", V5(kMbed, 200, 300), 124, 514, true},
      {"runs past the end", V5(kMbed, 200, 301), 124, 514, false},
      {"offset beyond the file", V5(kMbed, 0xFFFFFFF0u, 16), 124, 514, false},
      {"empty", V5(kMbed, 200, 0), 124, 514, false},
      {"linked file", V5(kLink, 200, 30), 124, 514, false},
      {"sRGB", V5(kSrgb, 0, 0), 124, 514, false},
      {"V4 header", V5(kMbed, 200, 300), 108, 514, false},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    const auto span = vx::BitmapEmbeddedProfile(r.header.data(), r.bytes, r.fileSize);
    ASSERT_EQ(span.has_value(), r.found);
    if (span) {
      EXPECT_EQ(span->offset, 214);
      EXPECT_EQ(span->size, 300u);
    }
  }
}

// A 2 x 1, 24-bit file with a V5 header: its resolution, its colour space, and the profile
// bytes right after the pixels (132 bytes from the information header), which the header says
// lie at profileAt and are claimedSize long.
Bytes V5File(uint32_t colorSpace, const Bytes& profile, uint32_t profileAt, uint32_t claimedSize) {
  // The file header and the V5 header together take 138 bytes, zeroed so that fields not set below
  // read as 0.
  Bytes f(14 + 124, 0);
  vx::StoreLe16(f.data(), vx::kBitmapMagic);
  vx::BitmapInfoHeader h;
  h.biSize = 124;
  h.biWidth = 2;
  h.biHeight = 1;
  h.biPlanes = 1;
  h.biBitCount = 24;
  h.biXPelsPerMeter = 3780;
  h.biYPelsPerMeter = 2835;
  uint8_t info[vx::kBitmapInfoHeaderSize];
  h.Serialize(info);
  std::copy(info, info + sizeof info, f.begin() + 14);
  // These fields lie beyond the basic header copied above, so neither write disturbs the other.
  vx::StoreLe32(f.data() + 14 + 56, colorSpace);
  vx::StoreLe32(f.data() + 14 + 112, profileAt);
  vx::StoreLe32(f.data() + 14 + 116, claimedSize);
  // The pixel offset is the size at this moment, 138, so it must be stored before the pixels are
  // appended.
  vx::StoreLe32(f.data() + 10, static_cast<uint32_t>(f.size()));
  // Two 24-bit pixels take 6 bytes and are padded to 8, which puts the profile at 124 + 8 = 132
  // from the information header.
  const Bytes row = {10, 20, 30, 40, 50, 60, 0, 0};
  f.insert(f.end(), row.begin(), row.end());
  f.insert(f.end(), profile.begin(), profile.end());
  vx::StoreLe32(f.data() + 2, static_cast<uint32_t>(f.size()));
  return f;
}

TEST(BitmapMetadataCase, TheReaderTakesAnEmbeddedProfileThatLiesInsideTheFile) {
  constexpr uint32_t kMbed = 0x4D424544, kLink = 0x4C494E4B;
  Bytes profile(300);
  // The factor 7 is odd, so the values repeat only after 256 bytes and a profile read from a
  // shifted position would not match.
  for (size_t i = 0; i < profile.size(); ++i) profile[i] = static_cast<uint8_t>(i * 7);
  const struct {
    const char* name;
    Bytes file;
    bool kept;
  } rows[] = {
      {"after the pixels", V5File(kMbed, profile, 132, 300), true},
      {"one byte past the end", V5File(kMbed, profile, 132, 301), false},
      {"an offset far beyond the file", V5File(kMbed, profile, 0xFFFFFF00u, 300), false},
      {"a linked file", V5File(kLink, profile, 132, 300), false},
  };
  const Bytes pixels = {10, 20, 30, 255, 40, 50, 60, 255};
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    vxtest::TempDir dir;
    vxtest::WriteFileBytes(dir / "v5.bmp", r.file);
    vx::BitmapReader reader;
    reader.Open(vxtest::Wide(dir / "v5.bmp").c_str());
    const vx::ImageMetadata m = reader.TakeMetadata();
    // A profile that is refused leaves an empty one and does not fail the file: resolution and
    // pixels are checked the same way in each row.
    EXPECT_EQ(m.iccProfile, r.kept ? profile : Bytes{});
    EXPECT_EQ(m.resolution, (vx::Resolution{3780, 2835}));
    EXPECT_EQ(reader.facts().colorType, vx::ColorType::Rgb);
    // The filler differs from each expected byte, so a byte that the reader leaves unwritten
    // shows.
    Bytes buffer(8, 0xCD);
    reader.ReadImage(buffer.data());
    EXPECT_EQ(buffer, pixels) << "the pixels are read as without the profile";
  }
}

}  // namespace
