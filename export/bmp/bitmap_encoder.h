// BitmapEncoder: the head of a BMP export chain. Each Write takes one row of 32-bit B, G, R, A
// pixels and writes one padded 16-, 24- or 32-bit file row to the stream beneath.
#pragma once

#include <cstdint>
#include <memory>

#include "core/formats/bmp_format.h"
#include "core/pixel.h"
#include "core/streams.h"

namespace vx {

class BitmapEncoder : public OutputFilter {
 public:
  // Seeds the dither phase from the clock, copies the header, computes the stride and
  // allocates the row. A bit count other than 1, 4, 8, 16, 24, 32 throws ERR_BAD_ARGUMENT;
  // on failure the header copy is cleared and the error thrown again.
  void Initialize(const BitmapInfoHeader& header);

  // Encodes exactly one row (length = width x 4) and writes stride bytes. Returns length.
  int32_t Write(const uint8_t* buffer, int32_t length) override;

  const BitmapInfoHeader& header() const { return header_; }
  int32_t stride() const { return stride_; }
  const DitherPhase& phase() const { return phase_; }

 private:
  BitmapInfoHeader header_{};
  int32_t stride_ = 0;
  std::unique_ptr<uint8_t[]> rowBuffer_;
  DitherPhase phase_;
};

}  // namespace vx
