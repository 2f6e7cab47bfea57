// Whole GIF import path on arbitrary bytes: Create, perhaps a smaller size, then Import into
// an exactly sized buffer, and what the importer says it met after each.
#include <cstdint>
#include <string>

#include "fuzz/support/guarded_import.h"
#include "webgif/import/gif_image_import.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string path = vxfuzz::TempPath("gif_import_fuzz", ".gif");
  vxfuzz::ImportGuarded<vx::GifImageImportCreator>(path, data, size);
  return 0;
}
