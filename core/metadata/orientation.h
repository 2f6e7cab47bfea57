// The eight EXIF orientations applied to the image buffer (B, G, R, A, rows bottom-up), so
// that the picture comes out as it is meant to be seen and can be stored with orientation 1.
#pragma once

#include <cstdint>

#include "core/metadata/image_metadata.h"

namespace vx {

struct OrientedImage {
  int32_t width = 0;
  int32_t height = 0;
  Bytes pixels;  // width x height x 4, rows bottom-up
};

// True for 5 to 8, which exchange width and height.
inline bool OrientationSwapsAxes(int32_t orientation) {
  return orientation >= 5 && orientation <= 8;
}

// The buffer of width x height pixels turned as orientation (1..8) says: 2 mirrors left to
// right, 3 turns half round, 4 mirrors top to bottom, 5 transposes, 6 turns a quarter
// clockwise, 7 transverses, 8 turns a quarter anticlockwise. Any other value copies.
OrientedImage ApplyOrientation(const uint8_t* pixels, int32_t width, int32_t height,
                               int32_t orientation);

// The same into turned, which holds width x height x 4 bytes and does not overlap pixels.
void OrientInto(const uint8_t* pixels, int32_t width, int32_t height, int32_t orientation,
                uint8_t* turned);

}  // namespace vx
