// Writes pixel bytes as Targa run-length packets. Each Write is cut into packets of its own
// (run packets for equal neighbours, raw packets between them, at most 128 pixels each);
// nothing is carried into the next Write. The packets of one Write are gathered and passed
// beneath in one write, since photographs make many packets of a few bytes.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "core/streams.h"

namespace vx {

class TargaRleEncoder : public OutputStream {
 public:
  // pixelBytes: 2, 3 or 4; sink: the stream beneath.
  TargaRleEncoder(uint32_t pixelBytes, std::unique_ptr<OutputStream> sink)
      : OutputStream(std::move(sink)), pixelBytes_(pixelBytes) {}
  ~TargaRleEncoder() override = default;

  int32_t Write(const uint8_t* buffer, int32_t length) override;

 private:
  template <uint32_t kBytes>
  uint8_t* CutPackets(const uint8_t* pixels, uint32_t count, uint8_t* out);

  uint32_t pixelBytes_;
  std::vector<uint8_t> packets_;  // worst case: one header byte per pixel
};

}  // namespace vx
