// The BMP file layout shared by the BMP reader and writer: the 14-byte file header, the
// 40-byte information header, the BI_BITFIELDS channel masks, and their little-endian
// encoding. Both sides parse and serialize through these so that they cannot drift.
#pragma once

#include <cstdint>

#include "core/byte_order.h"
#include "core/errors.h"

namespace vx {

constexpr uint16_t kBitmapMagic = 0x4D42;  // "BM"
constexpr int32_t kBitmapFileHeaderSize = 14;
constexpr int32_t kBitmapInfoHeaderSize = 40;
constexpr int32_t kBitmapHeadersSize = kBitmapFileHeaderSize + kBitmapInfoHeaderSize;

// biCompression values.
enum BitmapCompression : uint32_t {
  BMP_COMPRESSION_RGB = 0,
  BMP_COMPRESSION_RLE8 = 1,
  BMP_COMPRESSION_RLE4 = 2,
  BMP_COMPRESSION_BITFIELDS = 3,
};

// Information-header sizes from which the masks sit inside the header: red, green, blue at
// offset 40 (a 40-byte header is followed by them instead), alpha at offset 52.
constexpr uint32_t kBitmapHeaderWithAlphaMask = 56;

struct BitmapFileHeader {
  uint16_t bfType = 0;
  uint32_t bfSize = 0;
  uint16_t bfReserved1 = 0;
  uint16_t bfReserved2 = 0;
  uint32_t bfOffBits = 0;

  static BitmapFileHeader Parse(const uint8_t (&b)[kBitmapFileHeaderSize]) {
    BitmapFileHeader h;
    h.bfType = LoadLe16(b);
    h.bfSize = LoadLe32(b + 2);
    h.bfReserved1 = LoadLe16(b + 6);
    h.bfReserved2 = LoadLe16(b + 8);
    h.bfOffBits = LoadLe32(b + 10);
    return h;
  }

  void Serialize(uint8_t (&b)[kBitmapFileHeaderSize]) const {
    StoreLe16(b, bfType);
    StoreLe32(b + 2, bfSize);
    StoreLe16(b + 6, bfReserved1);
    StoreLe16(b + 8, bfReserved2);
    StoreLe32(b + 10, bfOffBits);
  }
};

struct BitmapInfoHeader {
  uint32_t biSize = 0;
  int32_t biWidth = 0;
  int32_t biHeight = 0;
  uint16_t biPlanes = 0;
  uint16_t biBitCount = 0;
  uint32_t biCompression = 0;
  uint32_t biSizeImage = 0;
  int32_t biXPelsPerMeter = 0;
  int32_t biYPelsPerMeter = 0;
  uint32_t biClrUsed = 0;
  uint32_t biClrImportant = 0;

  static BitmapInfoHeader Parse(const uint8_t (&b)[kBitmapInfoHeaderSize]) {
    BitmapInfoHeader h;
    h.biSize = LoadLe32(b);
    h.biWidth = static_cast<int32_t>(LoadLe32(b + 4));
    h.biHeight = static_cast<int32_t>(LoadLe32(b + 8));
    h.biPlanes = LoadLe16(b + 12);
    h.biBitCount = LoadLe16(b + 14);
    h.biCompression = LoadLe32(b + 16);
    h.biSizeImage = LoadLe32(b + 20);
    h.biXPelsPerMeter = static_cast<int32_t>(LoadLe32(b + 24));
    h.biYPelsPerMeter = static_cast<int32_t>(LoadLe32(b + 28));
    h.biClrUsed = LoadLe32(b + 32);
    h.biClrImportant = LoadLe32(b + 36);
    return h;
  }

  void Serialize(uint8_t (&b)[kBitmapInfoHeaderSize]) const {
    StoreLe32(b, biSize);
    StoreLe32(b + 4, static_cast<uint32_t>(biWidth));
    StoreLe32(b + 8, static_cast<uint32_t>(biHeight));
    StoreLe16(b + 12, biPlanes);
    StoreLe16(b + 14, biBitCount);
    StoreLe32(b + 16, biCompression);
    StoreLe32(b + 20, biSizeImage);
    StoreLe32(b + 24, static_cast<uint32_t>(biXPelsPerMeter));
    StoreLe32(b + 28, static_cast<uint32_t>(biYPelsPerMeter));
    StoreLe32(b + 32, biClrUsed);
    StoreLe32(b + 36, biClrImportant);
  }
};

// The padded length of one file row: (bits x width + 7) >> 3 rounded up to 4 bytes. A negative
// width or a row that does not fit 32 bits throws ERR_UNSUPPORTED.
inline int32_t BitmapRowStride(uint32_t bits, int32_t width) {
  if (width < 0) throw ERR_UNSUPPORTED;
  const int64_t bytes = (static_cast<int64_t>(bits) * width + 7) >> 3;
  const int64_t padded = (bytes + 3) & ~int64_t{3};
  if (padded > INT32_MAX) throw ERR_UNSUPPORTED;
  return static_cast<int32_t>(padded);
}

// BI_BITFIELDS masks of a 16- or 32-bit file; alpha 0 when the header carries none.
struct BitmapMasks {
  uint32_t red = 0;
  uint32_t green = 0;
  uint32_t blue = 0;
  uint32_t alpha = 0;

  // Non-empty, contiguous runs that do not overlap (the alpha mask only when non-zero).
  bool Valid() const {
    const uint32_t colour[3] = {red, green, blue};
    for (uint32_t m : colour) {
      if (!Contiguous(m)) return false;
    }
    if (alpha != 0 && !Contiguous(alpha)) return false;
    if ((red & green) | (red & blue) | (green & blue) | (alpha & (red | green | blue)))
      return false;
    return true;
  }

  static bool Contiguous(uint32_t m) {
    if (m == 0) return false;
    const uint64_t run = static_cast<uint64_t>(m) + (m & (~m + 1));  // carries out of the run
    return (run & m) == 0;
  }
};

}  // namespace vx
