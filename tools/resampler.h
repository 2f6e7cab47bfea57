// Scaling a picture of the image buffer's layout (B, G, R, A rows) to a smaller size, the part
// of --fit that the importers leave. libswscale does the filtering on planar G, B, R (and A)
// rows, which it scales without turning them into YUV: Lanczos-3 by default, a box (its area
// filter) when both sides shrink by whole numbers. A picture with any alpha below 255 is
// scaled with its colours premultiplied, so that transparent pixels lend no colour. Values are
// filtered as stored (sRGB), as vips and ImageMagick's -thumbnail do by default.
#pragma once

#include <cstddef>
#include <cstdint>

struct SwsContext;

namespace cli {

class Resampler {
 public:
  Resampler() = default;
  ~Resampler();
  Resampler(const Resampler&) = delete;
  Resampler& operator=(const Resampler&) = delete;

  // The working memory Scale needs beside its two pictures.
  static size_t ScratchBytes(int32_t fromWidth, int32_t toWidth, int32_t toHeight);

  // from (fromWidth x fromHeight) into to (toWidth x toHeight, no side larger); scratch holds
  // ScratchBytes. False when libswscale refuses the sizes.
  bool Scale(const uint8_t* from, int32_t fromWidth, int32_t fromHeight, uint8_t* to,
             int32_t toWidth, int32_t toHeight, uint8_t* scratch);

 private:
  // Kept from picture to picture: a batch of one size makes its filters once.
  SwsContext* context_ = nullptr;
};

}  // namespace cli
