// What a Targa header states besides its pixels: colour type, depth and colour map.
#include "import/tga/targa_metadata.h"

#include <gtest/gtest.h>

namespace {

// The facts come from the header alone, without pixel data. Run-length types count like their
// plain forms: 9 like 1, 10 like 2.
TEST(TargaMetadataCase, TargaFacts) {
  auto tga = [](uint8_t type, uint8_t depth, uint16_t mapLength = 0) {
    vx::TargaHeader h;
    h.imageType = type;
    h.pixelDepth = depth;
    h.colorMapLength = mapLength;
    return h;
  };
  // The bits are per channel, not per pixel, so 16-bit true colour gives 5. Type and depth decide
  // together: 16 bits mean Rgb for type 2 but GrayAlpha for type 11.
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
