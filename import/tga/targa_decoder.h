// Turns one stored Targa row (grey, 5-5-5, B-G-R, B-G-R-A or colour-map indices) into one row
// of 32-bit B-G-R-A pixels, left to right.
#pragma once

#include <cstdint>
#include <memory>

#include "core/formats/tga_format.h"
#include "core/streams.h"

namespace vx {

class TargaDecoder : public InputFilter {
 public:
  TargaDecoder() = default;
  ~TargaDecoder() override = default;

  // palette: the stored colour map (header.colorMapBytes() bytes) when the colour-map type is
  // 1, otherwise unused. Throws ERR_BAD_ARGUMENT for a missing map, ERR_BAD_FORMAT for a
  // colour-map type other than 0 or 1.
  void Initialize(const TargaHeader& header, const uint8_t* palette);

  // length must be exactly width x 4. Returns length or throws.
  int32_t Read(uint8_t* buffer, int32_t length) override;

 private:
  void ConvertRow(uint8_t* out) const;
  void ConvertMapped(uint8_t* out) const;
  void ConvertTrueColor(uint8_t* out) const;
  uint32_t MapEntry(uint32_t index) const;
  void BuildColorTable(const uint8_t* palette);

  TargaHeader header_;
  uint32_t depth_ = 0;
  bool mapped_ = false;
  bool entrySizeValid_ = false;
  std::unique_ptr<uint8_t[]> rowBuffer_;
  // The stored map converted to B-G-R-A words once, so that a lookup is one bounds check.
  std::unique_ptr<uint32_t[]> colors_;
};

}  // namespace vx
