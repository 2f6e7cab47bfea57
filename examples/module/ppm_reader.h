// PpmReader: reads a Netpbm colour picture, raw (P6) or plain (P3), with any maximum sample
// value up to 65535, into the image buffer; samples are scaled to 8 bits with rounding. PPM
// keeps no alpha and no metadata.
#pragma once

#include <memory>

#include "import/image_reader.h"
#include "platform/file_access.h"

namespace vx {

class PpmReader : public ImageReader {
 public:
  // Open states the samples' depth, for the importer's facts.
  static constexpr bool kStatesMetadata = true;

  // Reads the header. Throws ERR_OPEN, ERR_BAD_FORMAT (no PPM header), ERR_UNSUPPORTED (a side
  // beyond the image buffer's reach).
  void Open(const char16_t* fileName) override;
  // Throws ERR_READ where the samples end early and ERR_BAD_FORMAT for a sample that is no
  // number or exceeds the maximum, noting the rows from there on as lost; ERR_BAD_ARGUMENT on
  // a second call.
  void ReadImage(uint8_t* pixels) override;

 private:
  int ReadByte();
  // The next decimal number of the header or of plain samples, after white space and
  // comments; -1 at the end of the file. Anything else throws ERR_BAD_FORMAT.
  int64_t ReadNumber();
  uint8_t Scaled(int64_t sample) const;
  int64_t LeastRowBytes() const;
  void CheckDataSize();
  void ReadRawRow(uint8_t* row, std::unique_ptr<uint8_t[]>& samples);
  void ReadPlainRow(uint8_t* row);

  std::unique_ptr<BufferedFile> file_;
  bool plain_ = false;
  int64_t maxValue_ = 0;
  bool read_ = false;
};

}  // namespace vx
