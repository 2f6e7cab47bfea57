// JPEG's application-marker containers: EXIF and XMP in and out of APP1, and the JFIF density
// to pixels per metre and back.
#include "core/metadata/jpeg_app_markers.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using vx::Bytes;

Bytes Text(const std::string& s) { return Bytes(s.begin(), s.end()); }

TEST(JpegAppMarkerCase, BlocksInAndOutOfApp1) {
  // A minimal little-endian TIFF block: the mark, 42, the first directory at offset 8, and an
  // entry count of zero.
  const Bytes exif = {'I', 'I', 42, 0, 8, 0, 0, 0, 0, 0};
  const Bytes xmp = Text("<x:xmpmeta xmlns:x='adobe:ns:meta/'/>");
  const Bytes exifMarker = vx::ExifApp1(exif);
  const Bytes xmpMarker = vx::XmpApp1(xmp);
  EXPECT_EQ(Bytes(exifMarker.begin(), exifMarker.begin() + 6), (Bytes{'E', 'x', 'i', 'f', 0, 0}));
  // The XMP signature takes 29 bytes including its closing null, which is the byte at index 28.
  EXPECT_EQ(xmpMarker.size(), 29 + xmp.size());
  EXPECT_EQ(xmpMarker[28], 0);
  EXPECT_EQ(vx::ExifFromApp1(exifMarker.data(), exifMarker.size()), exif);
  EXPECT_EQ(vx::XmpFromApp1(xmpMarker.data(), xmpMarker.size()), xmp);
  // Both kinds share APP1, so each reader must turn down the other's signature.
  EXPECT_TRUE(vx::XmpFromApp1(exifMarker.data(), exifMarker.size()).empty());
  EXPECT_TRUE(vx::ExifFromApp1(xmpMarker.data(), xmpMarker.size()).empty());
  EXPECT_TRUE(vx::ExifFromApp1(exifMarker.data(), 6).empty()) << "signature alone";
  EXPECT_TRUE(vx::ExifFromApp1(nullptr, 0).empty());
}

TEST(JpegAppMarkerCase, BlocksTooLargeForOneMarkerAreRefused) {
  // A segment's 16-bit length counts its own two bytes, leaving 65533 for content: 65527 + 6 for
  // EXIF and 65504 + 29 for XMP just fit, and one byte more gives an empty result.
  EXPECT_EQ(vx::ExifApp1(Bytes(65527, 1)).size(), 65533u);
  EXPECT_TRUE(vx::ExifApp1(Bytes(65528, 1)).empty());
  EXPECT_EQ(vx::XmpApp1(Bytes(65504, 1)).size(), 65533u);
  EXPECT_TRUE(vx::XmpApp1(Bytes(65505, 1)).empty());
  EXPECT_TRUE(vx::ExifApp1({}).empty());
}

TEST(JpegAppMarkerCase, DensityToPixelsPerMetre) {
  // Unit 1 is per inch: 72 / 0.0254 = 2834.6, rounded to 2835. Unit 2 is per centimetre: 28
  // becomes 2800. Unit 0 gives only an aspect ratio, so it yields no resolution, as do a zero
  // density and unit 3.
  const struct {
    vx::JfifDensity density;
    vx::Resolution resolution;
  } rows[] = {
      {{1, 72, 72}, {2835, 2835}}, {{1, 300, 150}, {11811, 5906}},
      {{2, 28, 40}, {2800, 4000}}, {{0, 1, 1}, {0, 0}},
      {{0, 3, 2}, {0, 0}},         {{1, 0, 72}, {0, 0}},
      {{3, 72, 72}, {0, 0}},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(testing::Message()
                 << int{r.density.unit} << " " << r.density.x << " " << r.density.y);
    EXPECT_EQ(vx::ResolutionFromJfif(r.density), r.resolution);
  }
}

TEST(JpegAppMarkerCase, DensityComesBackUnchanged) {
  for (uint16_t dpi = 1; dpi <= 4800; ++dpi) {
    const vx::JfifDensity back = vx::JfifFromResolution(vx::ResolutionFromJfif({1, dpi, dpi}));
    ASSERT_EQ(back.unit, 1);
    ASSERT_EQ(back.x, dpi);
    ASSERT_EQ(back.y, dpi);
    const vx::Resolution perCm = vx::ResolutionFromJfif({2, dpi, dpi});
    // Resolutions are compared because the unit may change: 50 per centimetre and 127 per inch are
    // both 5000 per metre, which comes back as inches.
    ASSERT_EQ(vx::ResolutionFromJfif(vx::JfifFromResolution(perCm)), perCm);
  }
  const vx::JfifDensity perCm = vx::JfifFromResolution({2800, 4000});
  EXPECT_EQ(perCm.unit, 2);
  EXPECT_EQ(perCm.x, 28);
  EXPECT_EQ(perCm.y, 40);
  const vx::JfifDensity none = vx::JfifFromResolution({});
  EXPECT_EQ(none.unit, 0);
  EXPECT_EQ(none.x, 1);
}

}  // namespace
