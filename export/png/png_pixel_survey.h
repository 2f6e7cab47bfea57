// The one pass over the picture that decides the automatic PNG colour type: whether every
// pixel is grey (red = green = blue) and whether every pixel is opaque.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vx {

struct PixelSurvey {
  bool gray = true;
  bool opaque = true;
};

// pixels: count blue, green, red, alpha pixels. Stops early once neither can hold.
PixelSurvey SurveyPixels(const uint8_t* pixels, size_t count);

}  // namespace vx
