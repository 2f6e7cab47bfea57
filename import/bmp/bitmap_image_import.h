// BMP import: BitmapImageImport reads the headers, BitmapDecoder turns file rows into 32-bit
// pixels, BitmapRleDecoder unpacks RLE8 rows.
#pragma once

#include "import/image_import.h"

namespace vx {

class BitmapImageImport : public ImageImport {
 public:
  HRESULT OpenFile(const OLECHAR* fileName) override;

 protected:
  void ImportRows(uint8_t* pData) override;
};

using BitmapImageImportCreator = ImageImportCreator<BitmapImageImport>;

}  // namespace vx
