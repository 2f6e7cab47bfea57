// Turns one row of 32-bit B-G-R-A pixels into one stored Targa row: the dithered 5-5-5 word,
// B-G-R, or the pixels unchanged.
#pragma once

#include <cstdint>
#include <memory>

#include "core/formats/tga_format.h"
#include "core/pixel.h"
#include "core/streams.h"

namespace vx {

class TargaEncoder : public OutputFilter {
 public:
  TargaEncoder() = default;
  ~TargaEncoder() override = default;

  // Seeds the dither phase from the clock. A colour-map type other than 0 or 1 throws
  // ERR_BAD_FORMAT.
  void Initialize(const TargaHeader& header);

  // length must be exactly width x 4. Returns length or throws.
  int32_t Write(const uint8_t* buffer, int32_t length) override;

  const DitherPhase& phase() const { return phase_; }

 private:
  TargaHeader header_;
  uint32_t depth_ = 0;
  DitherPhase phase_;
  std::unique_ptr<uint8_t[]> rowBuffer_;
};

}  // namespace vx
