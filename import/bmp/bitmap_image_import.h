// BMP import: BitmapImageImport reads and checks the headers at Create and drives the chain
// at Import; BitmapDecoder turns file rows into 32-bit pixels; BitmapRleDecoder unpacks RLE8.
#pragma once

#include "core/formats/bmp_format.h"
#include "core/pixel.h"
#include "import/image_import.h"

namespace vx {

class BitmapImageImport : public ImageImport {
 public:
  // The BMP format table, searched first match first, ending with FORMAT_UNSUPPORTED.
  static const FormatEntry kFormats[];

  // Classifies bit depth and compression into a format code.
  static FormatCode Classify(const BitmapInfoHeader& header);

  HRESULT OpenFile(const OLECHAR* fileName) override;

  const BitmapInfoHeader& header() const { return header_; }
  FormatCode format() const { return format_; }

 protected:
  void ImportRows(uint8_t* pData) override;

 private:
  void ReadHeaders();
  void ReadMasks();
  // Reads the first (up to 256) colour-table entries; the rest are never indexed.
  uint32_t ReadPalette(uint8_t (&palette)[256 * 4]);

  // The open file, read directly until Import makes it the bottom of the chain.
  std::unique_ptr<FileInputStream> file_;
  BitmapInfoHeader header_{};
  BitmapMasks masks_{};
  bool hasMasks_ = false;
  FormatCode format_ = FORMAT_UNSUPPORTED;
  uint32_t dataOffset_ = 0;
  int64_t fileSize_ = 0;
  bool imported_ = false;
};

using BitmapImageImportCreator = ImageImportCreator<BitmapImageImport>;

}  // namespace vx
