// How a TIFF page stores its pixels, as the reader needs it: the colour model and its sample
// positions, the samples' bits and format, planes, strips or tiles, and the colour map. Read
// from libtiff's view of the page and checked there, so that everything the decoding loops
// allocate or index follows from sizes already found sound.
#pragma once

#include <tiffio.h>

#include <array>
#include <cstdint>

#include "core/metadata/image_metadata.h"

namespace vx {

enum class ColourModel { Gray, Palette, Rgb, Cmyk };

struct TiffLayout {
  int32_t width = 0;
  int32_t height = 0;
  ColourModel model = ColourModel::Rgb;
  bool minIsWhite = false;  // grey with 0 as white
  int32_t bits = 8;         // per sample: 1, 2, 4, 8, 16, or 32 for floating point
  bool floating = false;    // IEEE floating-point samples, 0 to 1
  int32_t samples = 3;      // per pixel, extra samples included
  int32_t colourSamples = 3;
  int32_t alphaIndex = -1;  // sample holding alpha, -1 for none
  bool associated = false;  // alpha premultiplied into the colour
  bool separate = false;    // one plane per sample
  bool tiled = false;
  uint32_t tileWidth = 0;  // tiles: their size; strips: width and rows per strip
  uint32_t tileHeight = 0;
  bool jpegYCbCr = false;  // JPEG-compressed YCbCr, which libtiff turns into RGB
  uint16_t compression = COMPRESSION_NONE;

  // Palette colours as 8-bit B, G, R, A entries: 2^bits of them.
  std::array<uint32_t, 256> palette{};

  // Bytes of one row of one plane (all samples when contiguous) in the decoded data.
  uint64_t PlaneRowBytes(uint32_t pixels) const;
  // Samples the pixels are made of: the colour's and alpha; further extras are passed over.
  int32_t UsedSamples() const { return colourSamples + (alphaIndex >= 0 ? 1 : 0); }
};

// The largest strip or tile (one plane's) decoded at once, and the most that the planes of one
// band of strips or tiles may take together.
inline constexpr uint64_t kMaxDecodedChunk = uint64_t{256} << 20;
inline constexpr uint64_t kMaxDecodedBand = uint64_t{512} << 20;

// The current page's layout in a file of fileSize bytes. Throws ERR_UNSUPPORTED for what the
// reader does not decode (a layout outside those above, sizes the image buffer cannot hold,
// strips or tiles beyond the limits above) and ERR_BAD_FORMAT for missing or contradicting
// tags and for uncompressed samples that the file is too short to hold. Sets a
// JPEG-compressed YCbCr page to be decoded as RGB.
TiffLayout DescribeLayout(TIFF* tif, uint64_t fileSize);

// How the file stores its samples, for the importer's facts.
ImageFacts FactsOf(const TiffLayout& layout);

// Bits of alpha per pixel: the samples' bits when there is alpha, else 0.
int32_t AlphaDepthOf(const TiffLayout& layout);

}  // namespace vx
