#include "export/bmp/bitmap_encoder.h"

#include <cstring>

#include "platform/clock.h"

namespace vx {

void BitmapEncoder::Initialize(const BitmapInfoHeader& header) {
  phase_ = DitherPhase::FromMilliseconds(CurrentMilliseconds());
  header_ = header;
  try {
    switch (header_.biBitCount) {
      case 1:
      case 4:
      case 8:
      case 16:
      case 24:
      case 32:
        break;
      default:
        throw ERR_BAD_ARGUMENT;
    }
    stride_ = BitmapRowStride(header_.biBitCount, header_.biWidth);
    // Spare bytes let the 24-bit packer store whole words at the row's end.
    rowBuffer_.reset(new uint8_t[static_cast<size_t>(stride_) + 4]());
  } catch (Errors) {
    header_ = BitmapInfoHeader{};
    throw;
  }
}

int32_t BitmapEncoder::Write(const uint8_t* buffer, int32_t length) {
  if (length < 0 || length % 4 != 0) throw ERR_BAD_ARGUMENT;
  const uint16_t bits = header_.biBitCount;
  if (bits == 1 || bits == 4 || bits == 8) throw ERR_UNSUPPORTED;
  if (bits != 16 && bits != 24 && bits != 32) throw ERR_BAD_ARGUMENT;
  if (length / 4 != header_.biWidth) throw ERR_BAD_ARGUMENT;
  if (buffer == nullptr || next() == nullptr) throw ERR_BAD_ARGUMENT;
  const int32_t width = header_.biWidth;
  if (bits == 32) {
    // A 32-bit file row is the pixel row itself (stride = width x 4): no copy.
    WriteExactly(*next(), buffer, stride_);
    return length;
  }
  if (bits == 24) {
    PackBgrRow(buffer, width, rowBuffer_.get());
    // The padding after the packed pixels: zero, also where the last store ran past them.
    const size_t used = 3 * static_cast<size_t>(width);
    std::memset(rowBuffer_.get() + used, 0, static_cast<size_t>(stride_) + 4 - used);
  } else {
    phase_.ReduceRow(buffer, width, rowBuffer_.get());
  }
  WriteExactly(*next(), rowBuffer_.get(), stride_);
  return length;
}

}  // namespace vx
