// Targa reading: TargaReader reads and checks the 18-byte header at Open and, at ReadImage,
// skips the image ID, reads the colour map and pulls rows through a TargaDecoder (over a
// TargaRleDecoder for run-length files).
#pragma once

#include <memory>

#include "core/formats/tga_format.h"
#include "import/image_reader.h"

namespace vx {

class TargaReader : public ImageReader {
 public:
  static constexpr bool kStatesMetadata = true;

  void Open(const char16_t* fileName) override;
  // A second read fails: the file has been read to the end.
  void ReadImage(uint8_t* pixels) override;

  const TargaHeader& header() const { return header_; }

 private:
  void ReadHeader();
  void SkipImageId();
  std::unique_ptr<uint8_t[]> ReadColorMap();
  void InstallDecoders(const uint8_t* palette);

  // The open file, read directly until ReadImage makes it the bottom of the chain.
  std::unique_ptr<FileInputStream> file_;
  TargaHeader header_;
  bool imported_ = false;
};

}  // namespace vx
