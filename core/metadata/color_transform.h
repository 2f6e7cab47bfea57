// Pixels converted to sRGB through the profile their file embeds, with Little CMS (perceptual
// intent), in place: four bytes a pixel in, blue, green, red and a fourth byte out.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "core/metadata/image_metadata.h"

namespace vx {

enum class PixelLayout {
  Cmyk,          // C, M, Y, K as libjpeg delivers a plain CMYK file
  InvertedCmyk,  // the same, each sample 255 less (an Adobe file's samples)
  Bgra,          // the image buffer's blue, green, red, alpha
  GreyBgra,      // the same with blue = green = red, for a grey profile
};

class ColorTransform {
 public:
  ~ColorTransform();
  ColorTransform(const ColorTransform&) = delete;
  ColorTransform& operator=(const ColorTransform&) = delete;

  // Null when the profile cannot be opened, does not describe the layout's colour space, or
  // Little CMS cannot build the transform from it.
  static std::unique_ptr<ColorTransform> ToSrgb(const Bytes& profile, PixelLayout layout);

  // count pixels at pixels: blue, green and red become sRGB; the fourth byte becomes 255 for
  // CMYK and stays as it was otherwise.
  void Convert(uint8_t* pixels, size_t count) const;

 private:
  ColorTransform(void* context, void* transform, bool opaque)
      : context_(context), transform_(transform), opaque_(opaque) {}

  void* context_;
  void* transform_;
  bool opaque_;
};

}  // namespace vx
