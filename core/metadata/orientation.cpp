/*
 * Turns a picture by walking the upright result pixel by pixel and fetching each one from where it
 * lies in the stored buffer. SourceMap does the geometry in top-left coordinates, and OrientInto
 * converts rows to the bottom-up layout on both sides. ApplyOrientation allocates the result and
 * hands it to OrientInto.
 */
#include "core/metadata/orientation.h"

#include <cstring>

#include "core/checked.h"

namespace vx {

namespace {

// Where the pixel shown at (x, y) of the upright picture lies in the stored one; both counted
// from the top left, the stored picture being w x h.
struct SourceMap {
  int32_t orientation;
  int32_t w;
  int32_t h;

  void operator()(int32_t x, int32_t y, int32_t* sx, int32_t* sy) const {
    switch (orientation) {
      case 2:
        *sx = w - 1 - x;
        *sy = y;
        break;
      case 3:
        *sx = w - 1 - x;
        *sy = h - 1 - y;
        break;
      case 4:
        *sx = x;
        *sy = h - 1 - y;
        break;
      case 5:
        *sx = y;
        *sy = x;
        break;
      // With a stored picture of 3 x 2, the upright one is 2 x 3; its top left (0, 0) comes from
      // (0, 1), the stored bottom left.
      case 6:
        *sx = y;
        *sy = h - 1 - x;
        break;
      case 7:
        *sx = w - 1 - y;
        *sy = h - 1 - x;
        break;
      case 8:
        *sx = w - 1 - y;
        *sy = x;
        break;
      default:
        *sx = x;
        *sy = y;
        break;
    }
  }
};

}  // namespace

void OrientInto(const uint8_t* pixels, int32_t width, int32_t height, int32_t orientation,
                uint8_t* turned) {
  // The output bounds must be exchanged for 5 to 8, because SourceMap then uses x as a row and y
  // as a column of the stored picture; otherwise its results would leave the buffer.
  const bool swap = OrientationSwapsAxes(orientation);
  const int32_t outWidth = swap ? height : width;
  const int32_t outHeight = swap ? width : height;
  const SourceMap map{orientation, width, height};
  const size_t srcRow = static_cast<size_t>(width) * 4;
  const size_t dstRow = static_cast<size_t>(outWidth) * 4;
  for (int32_t y = 0; y < outHeight; ++y) {
    uint8_t* dst = turned + static_cast<size_t>(outHeight - 1 - y) * dstRow;
    for (int32_t x = 0; x < outWidth; ++x) {
      int32_t sx = 0, sy = 0;
      map(x, y, &sx, &sy);
      // The offsets are computed in size_t, so that large pictures do not overflow 32 bits.
      const uint8_t* src = pixels + static_cast<size_t>(height - 1 - sy) * srcRow + sx * size_t{4};
      std::memcpy(dst + static_cast<size_t>(x) * 4, src, 4);
    }
  }
}

OrientedImage ApplyOrientation(const uint8_t* pixels, int32_t width, int32_t height,
                               int32_t orientation) {
  OrientedImage out;
  const bool swap = OrientationSwapsAxes(orientation);
  out.width = swap ? height : width;
  out.height = swap ? width : height;
  // Exchanging the sides leaves the byte count unchanged, so the stored width and height serve for
  // either shape.
  out.pixels.resize(ImageBufferBytes(width, height));
  if (!out.pixels.empty()) OrientInto(pixels, width, height, orientation, out.pixels.data());
  return out;
}

}  // namespace vx
