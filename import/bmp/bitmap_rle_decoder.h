// BitmapRleDecoder: unpacks RLE8 data, one padded row of 8-bit indices per Read.
#pragma once

#include <cstdint>
#include <memory>

#include "core/streams.h"

namespace vx {

class BitmapRleDecoder : public InputStream {
 public:
  // source: the stream beneath, positioned at the pixel data.
  explicit BitmapRleDecoder(std::unique_ptr<InputStream> source) : InputStream(std::move(source)) {}

  // Fills exactly length bytes (one file row with its padding) and consumes the row's
  // end-of-line escape. An end of line up to 3 bytes early leaves those bytes as they were.
  // Delta escapes and earlier ends throw ERR_BAD_FORMAT; runs past the row ERR_BAD_ARGUMENT.
  int32_t Read(uint8_t* buffer, int32_t length) override;

 private:
  uint8_t ReadByte();
};

}  // namespace vx
