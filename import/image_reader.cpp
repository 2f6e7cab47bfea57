/*
 * Fills the caller's pixel buffer one row at a time from the input chain, noting file damage
 * before rethrowing a failure.
 */
#include "import/image_reader.h"

#include "core/checked.h"

namespace vx {

namespace {

const char* FailureText(Errors e) {
  switch (e) {
    case ERR_READ:
      return "the pixel data ends early";
    case ERR_NO_MEMORY:
      return "out of memory";
    default:
      return "the pixel data is damaged";
  }
}

}  // namespace

void ImageReader::ReadRowsThroughHead(uint8_t* pixels, bool topDown) {
  const int32_t rowBytes = PixelRowBytes(deliveredWidth_);
  for (int32_t i = 0; i < deliveredHeight_; ++i) {
    // With 10 rows, top-down file row 0 lands in buffer row 9.
    const int32_t r = topDown ? deliveredHeight_ - 1 - i : i;
    try {
      ReadExactly(*chain_.head(), RowAt(pixels, r), rowBytes);
    } catch (Errors e) {
      // These two errors don't show the file is damaged, so they pass on unnoted.
      if (e != ERR_NO_MEMORY && e != ERR_INTERNAL)
        damage_.Note(e == ERR_READ ? DamageKind::Truncated : DamageKind::Data, topDown ? i : 0,
                     FailureText(e));
      throw;
    }
  }
}

}  // namespace vx
