// Targa import: TargaImageImport reads and checks the 18-byte header at Create and, at Import,
// skips the image ID, reads the colour map and pulls rows through a TargaDecoder (over a
// TargaRleDecoder for run-length files).
#pragma once

#include "core/formats/tga_format.h"
#include "import/image_import.h"

namespace vx {

class TargaImageImport : public ImageImport {
 public:
  HRESULT OpenFile(const OLECHAR* fileName) override;

  const TargaHeader& header() const { return header_; }

 protected:
  // A second Import on the same object fails: the file has been read to the end.
  void ImportRows(uint8_t* pData) override;

 private:
  void ReadHeader();
  void SkipImageId();
  std::unique_ptr<uint8_t[]> ReadColorMap();
  void InstallDecoders(const uint8_t* palette);

  // The open file, read directly until Import makes it the bottom of the chain.
  std::unique_ptr<FileInputStream> file_;
  TargaHeader header_;
  bool imported_ = false;
};

using TargaImageImportCreator = ImageImportCreator<TargaImageImport>;

}  // namespace vx
