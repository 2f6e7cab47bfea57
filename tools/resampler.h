// Scaling a picture of the image buffer's layout (B, G, R, A rows) to a smaller size, the part
// of --fit that the importers leave, with libswscale's Lanczos-3 over the whole reduction up to
// a factor of 16, whole factors included: a box there, or a box for the integer part leaving a
// factor of two as vips has it, measured 4 to 13 dB further from a Lanczos-3 reference of the
// full picture. Beyond 16 a box over whole blocks takes the integer part leaving 8.
// The channels are handed to libswscale as the planes of a 4:4:4 YUV picture, which it filters
// plane by plane as they stand; its planar RGB formats pass through YUV, which lends one
// channel's values to the others. A picture with any alpha below 255 is scaled with its colours
// premultiplied, so that transparent pixels lend no colour. Values are filtered as stored
// (sRGB), as vips and ImageMagick's -thumbnail do by default.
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

  // from (fromWidth x fromHeight) into to (toWidth x toHeight, no side larger, none 0);
  // scratch holds ScratchBytes. False when libswscale refuses the sizes.
  bool Scale(const uint8_t* from, int32_t fromWidth, int32_t fromHeight, uint8_t* to,
             int32_t toWidth, int32_t toHeight, uint8_t* scratch);

 private:
  // Kept from picture to picture: a batch of one size makes its filters once.
  SwsContext* context_ = nullptr;
};

}  // namespace cli
