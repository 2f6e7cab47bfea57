// PngRowPacker: one row of the caller's blue, green, red, alpha pixels as the samples of the
// PNG colour type being written, red first. Grey is the luma of each pixel, which is the
// pixel's own value when red, green and blue are equal.
#pragma once

#include <cstdint>
#include <vector>

#include "export/png/png_palette.h"

namespace vx {

// How the samples of a PNG file are laid out; RGBA rows go to libpng unpacked.
enum class PngLayout { Gray, GrayAlpha, Rgb, Rgba, Palette };

class PngRowPacker {
 public:
  // palette: the picture's colours, for PngLayout::Palette; the packer does not own it.
  PngRowPacker(PngLayout layout, int32_t width, const PngPalette* palette);

  // Bytes of each packed row: one index per byte for a palette, whatever its bit depth.
  int32_t RowBytes() const { return static_cast<int32_t>(row_.size()); }
  // The packed row, in the packer's buffer until the next call.
  const uint8_t* Pack(const uint8_t* pixels);

 private:
  PngLayout layout_;
  int32_t width_;
  const PngPalette* palette_;
  std::vector<uint8_t> row_;
};

}  // namespace vx
