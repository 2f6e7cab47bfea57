// PNG import: PngImageImport opens the file through a PngDecoder at the top of its chain and
// reads every pass of rows into the caller's bottom-up buffer.
#pragma once

#include "core/formats/png_format.h"
#include "import/image_import.h"

namespace vx {

class PngImageImport : public ImageImport {
 public:
  HRESULT OpenFile(const OLECHAR* fileName) override;

 protected:
  void ImportRows(uint8_t* pData) override;

 private:
  PngImageParams params_;
  // The decoder reads the file once; a second Import is refused instead of reading past it.
  bool imported_ = false;
};

using PngImageImportCreator = ImageImportCreator<PngImageImport>;

}  // namespace vx
