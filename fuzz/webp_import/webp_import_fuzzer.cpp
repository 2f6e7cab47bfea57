// Whole WebP import path on arbitrary bytes: Create, every metadata question (the ICCP, EXIF
// and XMP chunks), perhaps a smaller size, then Import into an exactly sized buffer, and what
// the importer says it met after each.
#include <cstdint>
#include <string>

#include "fuzz/support/guarded_import.h"
#include "webgif/import/webp_image_import.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string path = vxfuzz::TempPath("webp_import_fuzz", ".webp");
  vxfuzz::ImportGuarded<vx::WebpImageImportCreator>(path, data, size);
  return 0;
}
