#include "import/bmp/bitmap_image_import.h"

namespace vx {

// Skeleton until the reader lands.
HRESULT BitmapImageImport::OpenFile(const OLECHAR*) { return E_FAIL; }

void BitmapImageImport::ImportRows(uint8_t*) { throw ERR_UNSUPPORTED; }

}  // namespace vx
