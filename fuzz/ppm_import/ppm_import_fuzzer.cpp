// The example module's PPM import on arbitrary bytes: Create, its facts, then Import into an
// exactly sized buffer, and what the importer says it met after each.
#include <cstdint>
#include <string>

#include "fuzz/support/guarded_import.h"
#include "ppm/ppm_image_import.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string path = vxfuzz::TempPath("ppm_import_fuzz", ".ppm");
  vxfuzz::ImportGuarded<vx::PpmImageImportCreator>(path, data, size);
  return 0;
}
