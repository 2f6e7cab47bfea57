/*
 * Converts each row of four-byte pixels to the header's depth and passes it to the next stream.
 * Initialize must run first, since it sizes the row buffer and sets the width and depth that Write
 * relies on. A depth other than 16, 24 or 32 gets through Initialize and throws at the first row.
 */
#include "export/tga/targa_encoder.h"

#include "core/checked.h"
#include "platform/clock.h"

namespace vx {

void TargaEncoder::Initialize(const TargaHeader& header) {
  phase_ = DitherPhase::FromMilliseconds(CurrentMilliseconds());
  header_ = header;
  rowBuffer_.reset(new uint8_t[static_cast<size_t>(PixelRowBytes(header.width)) + 4]);
  if (header.colorMapType > 1) throw ERR_BAD_FORMAT;
  depth_ = header.pixelDepth;
}

int32_t TargaEncoder::Write(const uint8_t* buffer, int32_t length) {
  if (buffer == nullptr || length < 0) throw ERR_BAD_BUFFER;
  if (length % 4 != 0 || length / 4 != header_.width) throw ERR_BAD_ARGUMENT;
  if (next() == nullptr) throw ERR_BAD_ARGUMENT;
  const uint32_t width = header_.width;
  switch (depth_) {
    case 16:
      phase_.ReduceRow(buffer, static_cast<int32_t>(width), rowBuffer_.get());
      WriteExactly(*next(), rowBuffer_.get(), static_cast<int32_t>(width * 2));
      break;
    case 24:
      PackBgrRow(buffer, static_cast<int32_t>(width), rowBuffer_.get());
      WriteExactly(*next(), rowBuffer_.get(), static_cast<int32_t>(width * 3));
      break;
    case 32:
      WriteExactly(*next(), buffer, length);
      break;
    default:
      throw ERR_UNSUPPORTED;
  }
  // Reports the bytes taken, not those passed on: a 100-pixel row at depth 24 takes 400, sends 300
  // and returns 400.
  return length;
}

}  // namespace vx
