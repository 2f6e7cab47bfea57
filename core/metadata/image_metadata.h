// The facts and metadata of one image file, as its reader found them and as a writer is asked
// to store them. The codecs fill and read this record; the component classes hand it out.
#pragma once

#include <array>
#include <cstdint>
#include <string>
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
  // A transparency table or key colour (PNG tRNS) that leaves some pixel less than opaque,
  // though the samples have no alpha channel.
  bool keyedAlpha = false;
  bool progressive = false;  // interlaced by scans that refine the whole picture (JPEG)
};

// Pixels per metre, the unit that PNG and BMP store; 0 and 0 when the file states none.
struct Resolution {
  int32_t xPixelsPerMeter = 0;
  int32_t yPixelsPerMeter = 0;

  bool Known() const { return xPixelsPerMeter > 0 && yPixelsPerMeter > 0; }
  bool operator==(const Resolution&) const = default;
};

using Bytes = std::vector<uint8_t>;

// One text entry: a PNG tEXt, zTXt or iTXt keyword and its text, or a JPEG comment as
// "Comment"; both in UTF-8.
struct TextEntry {
  std::string keyword;
  std::string text;
  bool operator==(const TextEntry&) const = default;
};

// PNG's colour chunks in the units the format stores: gamma and the chromaticities (white,
// red, green, blue; x then y) times 100000, the sRGB rendering intent 0..3.
struct PngColorChunks {
  int32_t gamma = 0;  // 0: no gAMA
  bool hasChromaticities = false;
  std::array<int32_t, 8> chromaticities{};
  int32_t srgbIntent = -1;  // -1: no sRGB

  bool Empty() const { return gamma == 0 && !hasChromaticities && srgbIntent < 0; }
  bool operator==(const PngColorChunks&) const = default;
};

// Each block empty when absent. exif is the TIFF-structured block itself (from its byte-order
// mark on), as PNG's eXIf holds it; JPEG's "Exif\0\0" prefix is not part of it.
// iptc holds the IPTC-IIM datasets themselves, as a Photoshop block's resource 0x0404 and
// PNG's "Raw profile type iptc" carry them.
struct ImageMetadata {
  Resolution resolution;
  Bytes iccProfile;
  Bytes exif;
  Bytes xmp;
  Bytes iptc;
  std::vector<TextEntry> text;
  PngColorChunks pngColor;

  bool Empty() const {
    return !resolution.Known() && iccProfile.empty() && exif.empty() && xmp.empty() &&
           iptc.empty() && text.empty() && pngColor.Empty();
  }
};

}  // namespace vx
