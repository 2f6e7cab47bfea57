#include "export/tga/targa_rle_encoder.h"

#include <cstring>

#include "core/formats/tga_format.h"

namespace vx {

namespace {
template <uint32_t kBytes>
bool Same(const uint8_t* pixels, uint32_t a, uint32_t b) {
  return std::memcmp(pixels + a * kBytes, pixels + b * kBytes, kBytes) == 0;
}
}  // namespace

int32_t TargaRleEncoder::Write(const uint8_t* buffer, int32_t length) {
  if (next == nullptr) throw ERR_BAD_ARGUMENT;
  if (length <= 0) return length;
  if (buffer == nullptr || static_cast<uint32_t>(length) % pixelBytes_ != 0) throw ERR_BAD_ARGUMENT;
  const uint32_t count = static_cast<uint32_t>(length) / pixelBytes_;
  switch (pixelBytes_) {
    case 1: WritePackets<1>(buffer, count); break;
    case 2: WritePackets<2>(buffer, count); break;
    case 3: WritePackets<3>(buffer, count); break;
    case 4: WritePackets<4>(buffer, count); break;
    default: throw ERR_BAD_ARGUMENT;
  }
  return length;
}

// A run takes a pixel and its equal followers; a raw packet stops before the first pixel that
// equals its successor, which then starts the next run.
template <uint32_t kBytes>
void TargaRleEncoder::WritePackets(const uint8_t* pixels, uint32_t count) {
  uint32_t i = 0;
  while (i < count) {
    uint32_t j = i + 1;
    if (j < count && Same<kBytes>(pixels, i, j)) {
      while (j < count && j - i < kTargaMaxPacketPixels && Same<kBytes>(pixels, i, j)) ++j;
      WritePacket(static_cast<uint8_t>(TGA_RLE_RUN | (j - i - 1)), pixels + i * kBytes, kBytes);
    } else {
      while (j < count && j - i < kTargaMaxPacketPixels && !(j + 1 < count && Same<kBytes>(pixels, j, j + 1))) ++j;
      WritePacket(static_cast<uint8_t>(j - i - 1), pixels + i * kBytes, (j - i) * kBytes);
    }
    i = j;
  }
}

void TargaRleEncoder::WritePacket(uint8_t header, const uint8_t* bytes, uint32_t size) {
  WriteExactly(*next, &header, 1);
  WriteExactly(*next, bytes, static_cast<int32_t>(size));
}

}  // namespace vx
