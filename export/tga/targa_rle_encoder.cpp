#include "export/tga/targa_rle_encoder.h"

#include <cstdint>
#include <cstring>

#include "core/formats/tga_format.h"

namespace vx {

namespace {
template <uint32_t kBytes>
bool Same(const uint8_t* pixels, uint32_t a, uint32_t b) {
  return std::memcmp(pixels + a * kBytes, pixels + b * kBytes, kBytes) == 0;
}

// Short packets are the common case in dithered or noisy rows; they are copied pixel by pixel
// with fixed-size moves instead of a library call.
template <uint32_t kBytes>
uint8_t* Emit(uint8_t* out, uint8_t header, const uint8_t* bytes, uint32_t pixels) {
  *out++ = header;
  if (pixels <= 8) {
    for (uint32_t k = 0; k < pixels; ++k) std::memcpy(out + k * kBytes, bytes + k * kBytes, kBytes);
  } else {
    std::memcpy(out, bytes, pixels * kBytes);
  }
  return out + pixels * kBytes;
}
}  // namespace

int32_t TargaRleEncoder::Write(const uint8_t* buffer, int32_t length) {
  if (next() == nullptr) throw ERR_BAD_ARGUMENT;
  if (length <= 0) return length;
  if (buffer == nullptr || static_cast<uint32_t>(length) % pixelBytes_ != 0) throw ERR_BAD_ARGUMENT;
  const uint32_t count = static_cast<uint32_t>(length) / pixelBytes_;
  const size_t worst = static_cast<size_t>(length) + count;
  if (worst > static_cast<size_t>(INT32_MAX)) throw ERR_BAD_ARGUMENT;
  if (packets_.size() < worst) packets_.resize(worst);
  uint8_t* out = packets_.data();
  uint8_t* end = nullptr;
  switch (pixelBytes_) {
    case 1:
      end = CutPackets<1>(buffer, count, out);
      break;
    case 2:
      end = CutPackets<2>(buffer, count, out);
      break;
    case 3:
      end = CutPackets<3>(buffer, count, out);
      break;
    case 4:
      end = CutPackets<4>(buffer, count, out);
      break;
    default:
      throw ERR_BAD_ARGUMENT;
  }
  WriteExactly(*next(), out, static_cast<int32_t>(end - out));
  return length;
}

// A run takes a pixel and its equal followers; a raw packet stops before the first pixel that
// equals its successor, which then starts the next run.
template <uint32_t kBytes>
uint8_t* TargaRleEncoder::CutPackets(const uint8_t* pixels, uint32_t count, uint8_t* out) {
  uint32_t i = 0;
  while (i < count) {
    uint32_t j = i + 1;
    if (j < count && Same<kBytes>(pixels, i, j)) {
      while (j < count && j - i < kTargaMaxPacketPixels && Same<kBytes>(pixels, i, j)) ++j;
      out = Emit<kBytes>(out, static_cast<uint8_t>(kTargaRunPacket | (j - i - 1)),
                         pixels + i * kBytes, 1);
    } else {
      while (j < count && j - i < kTargaMaxPacketPixels &&
             !(j + 1 < count && Same<kBytes>(pixels, j, j + 1)))
        ++j;
      out = Emit<kBytes>(out, static_cast<uint8_t>(j - i - 1), pixels + i * kBytes, j - i);
    }
    i = j;
  }
  return out;
}

}  // namespace vx
