#include "import/tga/targa_rle_decoder.h"

#include <algorithm>
#include <cstring>

#include "core/formats/tga_format.h"

namespace vx {

int32_t TargaRleDecoder::Read(uint8_t* buffer, int32_t length) {
  if (next == nullptr) throw ERR_BAD_ARGUMENT;
  if (length <= 0) return length;
  if (static_cast<uint32_t>(length) % pixelBytes_ != 0) throw ERR_BAD_ARGUMENT;
  uint32_t left = static_cast<uint32_t>(length) / pixelBytes_;
  uint8_t* out = buffer;
  while (left > 0) {
    if (pending_ == 0) StartPacket();
    const uint32_t n = std::min(pending_, left);
    out += run_ ? DeliverRun(out, n) : DeliverRaw(out, n);
    pending_ -= n;
    left -= n;
  }
  return length;
}

void TargaRleDecoder::StartPacket() {
  uint8_t header = 0;
  ReadExactly(*next, &header, 1);
  run_ = (header & TGA_RLE_RUN) != 0;
  pending_ = (header & 0x7Fu) + 1;
  if (run_) ReadExactly(*next, value_, static_cast<int32_t>(pixelBytes_));
}

uint32_t TargaRleDecoder::DeliverRun(uint8_t* out, uint32_t pixels) {
  switch (pixelBytes_) {
    case 1:
      std::memset(out, value_[0], pixels);
      break;
    case 4: {
      uint32_t v;
      std::memcpy(&v, value_, 4);
      for (uint32_t i = 0; i < pixels; ++i) std::memcpy(out + 4 * i, &v, 4);
      break;
    }
    default:
      for (uint32_t i = 0; i < pixels; ++i) std::memcpy(out + pixelBytes_ * i, value_, pixelBytes_);
      break;
  }
  return pixels * pixelBytes_;
}

uint32_t TargaRleDecoder::DeliverRaw(uint8_t* out, uint32_t pixels) {
  // At most 128 pixels of at most 4 bytes, so the count fits comfortably.
  const int32_t bytes = static_cast<int32_t>(pixels * pixelBytes_);
  ReadExactly(*next, out, bytes);
  return static_cast<uint32_t>(bytes);
}

}  // namespace vx
