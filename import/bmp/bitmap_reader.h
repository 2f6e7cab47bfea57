// BMP reading: BitmapReader reads and checks the headers at Open and, at ReadImage, reads the
// colour table and pulls rows through a BitmapDecoder (over a BitmapRleDecoder for RLE8).
#pragma once

#include <memory>

#include "core/formats/bmp_format.h"
#include "core/pixel.h"
#include "import/image_reader.h"

namespace vx {

class BitmapReader : public ImageReader {
 public:
  static constexpr bool kStatesMetadata = true;

  // The BMP format table, searched first match first, ending with FORMAT_UNSUPPORTED.
  static const FormatEntry kFormats[];

  // Classifies bit depth and compression into a format code.
  static FormatCode Classify(const BitmapInfoHeader& header);

  void Open(const char16_t* fileName) override;
  // One read per reader: the file's position and the chain are the decoder's afterwards.
  void ReadImage(uint8_t* pixels) override;

  const BitmapInfoHeader& header() const { return header_; }
  FormatCode format() const { return format_; }

 private:
  void ReadHeaders();
  // A V5 header's embedded profile, which lies wholly inside the file; leaves the file just
  // after the 40-byte information header.
  void ReadEmbeddedProfile();
  void ReadMasks();
  // Reads the first (up to 256) colour-table entries; the rest are never indexed.
  uint32_t ReadPalette(uint8_t (&palette)[256 * 4]);

  // The open file, read directly until ReadImage makes it the bottom of the chain.
  std::unique_ptr<FileInputStream> file_;
  BitmapInfoHeader header_{};
  BitmapMasks masks_{};
  bool hasMasks_ = false;
  FormatCode format_ = FORMAT_UNSUPPORTED;
  uint32_t dataOffset_ = 0;
  int64_t fileSize_ = 0;
  bool imported_ = false;
};

}  // namespace vx
