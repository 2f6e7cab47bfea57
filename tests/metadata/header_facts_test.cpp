// The facts and metadata that BMP and Targa headers state: colour type, depth and palette, the
// BMP resolution, and where a V5 header's embedded profile lies.
#include <gtest/gtest.h>

#include <vector>

#include "import/bmp/bitmap_metadata.h"
#include "import/tga/targa_metadata.h"

namespace {

// A biSize of 40 marks the plain info header; the defaults leave the palette count and the
// resolution unstated.
vx::BitmapInfoHeader Bmp(uint16_t bits, uint32_t clrUsed = 0, int32_t xppm = 0, int32_t yppm = 0) {
  vx::BitmapInfoHeader h;
  h.biSize = 40;
  h.biBitCount = bits;
  h.biClrUsed = clrUsed;
  h.biXPelsPerMeter = xppm;
  h.biYPelsPerMeter = yppm;
  return h;
}

TEST(HeaderFactsCase, BitmapFacts) {
  // Depths up to 8 are palette images and report the index width. A biClrUsed of 0 means the full
  // table, 1 << bits, so 1 bit gives 2 entries and 8 bits give 256, while a stated 9 is taken as
  // it is. Above 8 the bits are per channel: 16 gives 5, and both 24 and 32 give 8.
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

TEST(HeaderFactsCase, BitmapResolution) {
  // 2835 pixels per metre is 72 dpi and 3780 is 96 dpi. Both axes must be positive: one zero or
  // negative value makes the whole resolution unknown.
  EXPECT_EQ(vx::BitmapResolution(Bmp(24, 0, 2835, 3780)), (vx::Resolution{2835, 3780}));
  EXPECT_FALSE(vx::BitmapResolution(Bmp(24)).Known());
  EXPECT_FALSE(vx::BitmapResolution(Bmp(24, 0, 2835, 0)).Known());
  EXPECT_FALSE(vx::BitmapResolution(Bmp(24, 0, -5, 2835)).Known());
}

// A 124-byte V5 header with the colour space, profile offset and size at their places.
std::vector<uint8_t> V5(uint32_t colorSpace, uint32_t offset, uint32_t size) {
  std::vector<uint8_t> h(124, 0);
  vx::StoreLe32(h.data(), 124);
  vx::StoreLe32(h.data() + 56, colorSpace);
  // The stored offset counts from the start of this header, so the 14-byte file header before it
  // has to be added to get a file position.
  vx::StoreLe32(h.data() + 112, offset);
  vx::StoreLe32(h.data() + 116, size);
  return h;
}

TEST(HeaderFactsCase, BitmapEmbeddedProfile) {
  constexpr uint32_t kMbed = 0x4D424544, kLink = 0x4C494E4B, kSrgb = 0x73524742;
  // The first row fits exactly: 200 + 14 = 214, and 214 + 300 = 514, the file size; 301 bytes
  // would end one past it. The offset 0xFFFFFFF0 needs 64-bit sums, because 0xFFFFFFF0 + 14 + 16
  // wraps to 14 in 32 bits and would seem to lie inside the file.
  const struct {
    const char* name;
    std::vector<uint8_t> header;
    // How much of the header counts as present. The V4 row passes 108 with a full V5 buffer: the
    // profile fields start at byte 112, so they must be ignored although they are filled in.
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
      // Only the first row is found, so its file position and size can be written here as
      // constants.
      EXPECT_EQ(span->offset, 214);
      EXPECT_EQ(span->size, 300u);
    }
  }
}

TEST(HeaderFactsCase, TargaFacts) {
  auto tga = [](uint8_t type, uint8_t depth, uint16_t mapLength = 0) {
    vx::TargaHeader h;
    h.imageType = type;
    h.pixelDepth = depth;
    h.colorMapLength = mapLength;
    return h;
  };
  // Types 9, 10 and 11 are the run-length forms of 1, 2 and 3 and give the same kind of facts.
  // Depth alone does not decide: 16 bits are 5 per channel in a true-colour image, but 8 of grey
  // and 8 of alpha in a grey one. Palette entries come from the colour map length.
  const struct {
    const char* name;
    vx::TargaHeader header;
    vx::ColorType type;
    int32_t bits;
    int32_t entries;
  } rows[] = {
      {"mapped", tga(1, 8, 200), vx::ColorType::Palette, 8, 200},
      {"mapped rle", tga(9, 8, 16), vx::ColorType::Palette, 8, 16},
      {"16 bit", tga(2, 16), vx::ColorType::Rgb, 5, 0},
      {"24 bit rle", tga(10, 24), vx::ColorType::Rgb, 8, 0},
      {"32 bit", tga(2, 32), vx::ColorType::Rgba, 8, 0},
      {"grey", tga(3, 8), vx::ColorType::Gray, 8, 0},
      {"grey with alpha", tga(11, 16), vx::ColorType::GrayAlpha, 8, 0},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    const vx::ImageFacts f = vx::TargaFacts(r.header);
    EXPECT_EQ(f.colorType, r.type);
    EXPECT_EQ(f.bitsPerChannel, r.bits);
    EXPECT_EQ(f.paletteEntries, r.entries);
  }
}

}  // namespace
