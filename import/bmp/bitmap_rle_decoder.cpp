/*
 * Unpacks one row of RLE8 data per Read, repeating a value or copying literal bytes as each count
 * byte directs. Only the source's position carries over between calls, so a call must stop just
 * past its row's escape.
 */
#include "import/bmp/bitmap_rle_decoder.h"

#include <cstring>

namespace vx {

namespace {
constexpr uint8_t kEndOfLine = 0;
constexpr uint8_t kEndOfBitmap = 1;
constexpr uint8_t kDelta = 2;
// An end of line may leave this many bytes of the padded row unfilled.
constexpr int32_t kMaxShortfall = 3;
}  // namespace

uint8_t BitmapRleDecoder::ReadByte() {
  uint8_t b = 0;
  ReadExactly(*next(), &b, 1);
  return b;
}

int32_t BitmapRleDecoder::Read(uint8_t* buffer, int32_t length) {
  if (next() == nullptr || length < 0) throw ERR_BAD_ARGUMENT;
  if (length == 0) return 0;
  int32_t remaining = length;
  uint8_t* out = buffer;
  for (;;) {
    const uint8_t n = ReadByte();
    if (n > 0) {
      const uint8_t value = ReadByte();
      const int32_t k = n < remaining ? n : remaining;
      std::memset(out, value, static_cast<size_t>(k));
      out += k;
      remaining -= k;
      if (k < n) throw ERR_BAD_ARGUMENT;
    } else {
      const uint8_t e = ReadByte();
      if (e == kEndOfLine || e == kEndOfBitmap) {
        // A 5-pixel row padded to 8 bytes may end with 3 left; 4 left is refused.
        if (remaining > kMaxShortfall) throw ERR_BAD_FORMAT;
        return length;
      }
      if (e == kDelta) throw ERR_BAD_FORMAT;
      if (remaining < e) throw ERR_BAD_ARGUMENT;
      ReadExactly(*next(), out, e);
      out += e;
      remaining -= e;
      // Literal runs are padded to an even length: after 3 bytes a filler follows, and leaving it
      // would shift every later count.
      if (e & 1) ReadByte();
    }
    if (remaining == 0) {
      uint8_t escape[2];
      ReadExactly(*next(), escape, 2);
      return length;
    }
  }
}

}  // namespace vx
