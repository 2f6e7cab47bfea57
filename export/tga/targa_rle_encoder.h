// Writes pixel bytes as Targa run-length packets. Each Write is cut into packets of its own
// (run packets for equal neighbours, raw packets between them, at most 128 pixels each);
// nothing is carried into the next Write.
#pragma once

#include <cstdint>

#include "core/streams.h"

namespace vx {

class TargaRleEncoder : public OutputStream {
 public:
  // pixelBytes: 2, 3 or 4.
  explicit TargaRleEncoder(uint32_t pixelBytes) : pixelBytes_(pixelBytes) {}
  ~TargaRleEncoder() override = default;

  int32_t Write(const uint8_t* buffer, int32_t length) override;

 private:
  template <uint32_t kBytes>
  void WritePackets(const uint8_t* pixels, uint32_t count);
  void WritePacket(uint8_t header, const uint8_t* bytes, uint32_t size);

  uint32_t pixelBytes_;
};

}  // namespace vx
