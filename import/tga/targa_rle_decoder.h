// Unpacks Targa run-length packets into plain pixel bytes. A packet may cross the end of a
// request: what the request has no room for stays pending and starts the next Read.
#pragma once

#include <cstdint>
#include <memory>

#include "core/streams.h"

namespace vx {

class TargaRleDecoder : public InputStream {
 public:
  // pixelBytes: 1, 2, 3 or 4; source: the stream beneath, positioned at the packets.
  TargaRleDecoder(uint32_t pixelBytes, std::unique_ptr<InputStream> source);
  ~TargaRleDecoder() override = default;

  // Delivers exactly length bytes (a multiple of pixelBytes) or throws ERR_READ.
  int32_t Read(uint8_t* buffer, int32_t length) override;

 private:
  void StartPacket();
  void DeliverRun(uint8_t* out, uint32_t pixels) const;
  void DeliverRaw(uint8_t* out, uint32_t pixels);
  // Makes at least count bytes available in the input buffer, or throws ERR_READ.
  const uint8_t* Take(uint32_t count);

  uint32_t pixelBytes_;
  bool run_ = false;
  uint32_t pending_ = 0;  // pixels of the current packet still to deliver
  uint8_t value_[4] = {};
  // Packets are parsed from a block read ahead from the stream beneath, since most packets are
  // a few bytes long. Whatever follows the pixel data may be read into it, but is never used.
  std::unique_ptr<uint8_t[]> input_;
  uint32_t inputPos_ = 0;
  uint32_t inputEnd_ = 0;
};

}  // namespace vx
