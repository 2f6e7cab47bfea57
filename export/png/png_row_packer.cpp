/*
 * Converts rows of four-byte pixels into the samples of one layout, using a buffer sized at
 * construction and reused by each Pack call. Pack picks a per-pixel loop by layout, or hands the
 * row to the palette for indices.
 */
#include "export/png/png_row_packer.h"

#include <cstddef>

namespace vx {

namespace {

size_t SamplesPerPixel(PngLayout layout) {
  switch (layout) {
    case PngLayout::Gray:
    case PngLayout::Palette:
      return 1;
    case PngLayout::GrayAlpha:
      return 2;
    case PngLayout::Rgb:
      return 3;
    case PngLayout::Rgba:
      return 4;
  }
  return 4;
}

// 0.299 R + 0.587 G + 0.114 B in 16-bit fixed point, rounded; the weights add up to 65536,
// so a grey pixel keeps its value. Pillow's conversion to "L" uses the same weights.
inline uint8_t Luma(const uint8_t* bgra) {
  // Pure red gives (255 x 19595 + 32768) >> 16 = 76. White gives exactly 255, so the result always
  // fits a byte.
  return static_cast<uint8_t>((bgra[2] * 19595u + bgra[1] * 38470u + bgra[0] * 7471u + 0x8000u) >>
                              16);
}

void PackGray(const uint8_t* in, int32_t width, uint8_t* out) {
  for (int32_t x = 0; x < width; ++x) out[x] = Luma(in + 4 * static_cast<size_t>(x));
}

// Luma comes from the stored colour, not weighted by alpha, which is copied beside it.
void PackGrayAlpha(const uint8_t* in, int32_t width, uint8_t* out) {
  for (int32_t x = 0; x < width; ++x) {
    const uint8_t* p = in + 4 * static_cast<size_t>(x);
    out[2 * static_cast<size_t>(x)] = Luma(p);
    out[2 * static_cast<size_t>(x) + 1] = p[3];
  }
}

void PackRgb(const uint8_t* in, int32_t width, uint8_t* out) {
  for (int32_t x = 0; x < width; ++x) {
    const uint8_t* p = in + 4 * static_cast<size_t>(x);
    uint8_t* q = out + 3 * static_cast<size_t>(x);
    q[0] = p[2];
    q[1] = p[1];
    q[2] = p[0];
  }
}

void PackRgba(const uint8_t* in, int32_t width, uint8_t* out) {
  for (int32_t x = 0; x < width; ++x) {
    const uint8_t* p = in + 4 * static_cast<size_t>(x);
    uint8_t* q = out + 4 * static_cast<size_t>(x);
    q[0] = p[2];
    q[1] = p[1];
    q[2] = p[0];
    q[3] = p[3];
  }
}

}  // namespace

// The buffer holds samples times width bytes: 15 for an RGB row of 5 pixels, 5 for a palette row.
// The palette pointer is followed only for PngLayout::Palette and may be null otherwise.
PngRowPacker::PngRowPacker(PngLayout layout, int32_t width, const PngPalette* palette)
    : layout_(layout),
      width_(width),
      palette_(palette),
      row_(SamplesPerPixel(layout) * static_cast<size_t>(width)) {}

const uint8_t* PngRowPacker::Pack(const uint8_t* pixels) {
  uint8_t* out = row_.data();
  switch (layout_) {
    case PngLayout::Gray:
      PackGray(pixels, width_, out);
      break;
    case PngLayout::GrayAlpha:
      PackGrayAlpha(pixels, width_, out);
      break;
    case PngLayout::Rgb:
      PackRgb(pixels, width_, out);
      break;
    case PngLayout::Rgba:
      PackRgba(pixels, width_, out);
      break;
    case PngLayout::Palette:
      // The palette must still be alive here and must have been collected from the picture this
      // row belongs to.
      palette_->IndexRow(pixels, width_, out);
      break;
  }
  return out;
}

}  // namespace vx
