// The facts and metadata of one image file, as its reader found them and as a writer is asked
// to store them. The codecs fill and read this record; the component classes hand it out.
#pragma once

#include <cstdint>
#include <vector>

namespace vx {

// How the file stores its samples; the values are those of the published colour type.
enum class ColorType : int32_t {
  Gray = 0,
  GrayAlpha = 1,
  Rgb = 2,
  Rgba = 3,
  Palette = 4,
  Cmyk = 5,
  Ycck = 6,
};

struct ImageFacts {
  int32_t bitsPerChannel = 8;  // as stored; for a palette file the bits of one index
  ColorType colorType = ColorType::Rgb;
  bool interlaced = false;     // Adam7, or a progressive JPEG
  int32_t paletteEntries = 0;  // 0 when the file has no palette
};

// Pixels per metre, the unit that PNG and BMP store; 0 and 0 when the file states none.
struct Resolution {
  int32_t xPixelsPerMeter = 0;
  int32_t yPixelsPerMeter = 0;

  bool Known() const { return xPixelsPerMeter > 0 && yPixelsPerMeter > 0; }
  bool operator==(const Resolution&) const = default;
};

using Bytes = std::vector<uint8_t>;

// Each block empty when absent. exif is the TIFF-structured block itself (from its byte-order
// mark on), as PNG's eXIf holds it; JPEG's "Exif\0\0" prefix is not part of it.
struct ImageMetadata {
  Resolution resolution;
  Bytes iccProfile;
  Bytes exif;
  Bytes xmp;

  bool Empty() const {
    return !resolution.Known() && iccProfile.empty() && exif.empty() && xmp.empty();
  }
};

}  // namespace vx
