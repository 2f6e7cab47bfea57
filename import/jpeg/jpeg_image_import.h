// JPEG import: JpegImageImport opens a JpegDecoder beneath a placeholder head and reads its
// top-down rows into the caller's bottom-up buffer.
#pragma once

#include "import/image_import.h"

namespace vx {

class JpegImageImport : public ImageImport {
 public:
  HRESULT OpenFile(const OLECHAR* fileName) override;

 protected:
  void ImportRows(uint8_t* pData) override;
};

using JpegImageImportCreator = ImageImportCreator<JpegImageImport>;

}  // namespace vx
