#include "import/image_reader.h"

#include "core/checked.h"

namespace vx {

void ImageReader::ReadRowsThroughHead(uint8_t* pixels, bool topDown) {
  const int32_t rowBytes = PixelRowBytes(deliveredWidth_);
  for (int32_t i = 0; i < deliveredHeight_; ++i) {
    const int32_t r = topDown ? deliveredHeight_ - 1 - i : i;
    ReadExactly(*chain_.head(), RowAt(pixels, r), rowBytes);
  }
}

}  // namespace vx
