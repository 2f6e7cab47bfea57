// Unpacks Targa run-length packets into plain pixel bytes. A packet may cross the end of a
// request: what the request has no room for stays pending and starts the next Read.
#pragma once

#include <cstdint>

#include "core/streams.h"

namespace vx {

class TargaRleDecoder : public InputStream {
 public:
  // pixelBytes: 1, 2, 3 or 4.
  explicit TargaRleDecoder(uint32_t pixelBytes) : pixelBytes_(pixelBytes) {}
  ~TargaRleDecoder() override = default;

  // Delivers exactly length bytes (a multiple of pixelBytes) or throws ERR_READ.
  int32_t Read(uint8_t* buffer, int32_t length) override;

 private:
  void StartPacket();
  uint32_t DeliverRun(uint8_t* out, uint32_t pixels);
  uint32_t DeliverRaw(uint8_t* out, uint32_t pixels);

  uint32_t pixelBytes_;
  bool run_ = false;
  uint32_t pending_ = 0;  // pixels of the current packet still to deliver
  uint8_t value_[4] = {};
};

}  // namespace vx
