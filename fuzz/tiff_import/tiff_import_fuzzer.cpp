// Whole TIFF import path on arbitrary bytes: Create, every metadata question (the EXIF block
// the reader builds from the file's directories included), then Import into a guarded buffer of
// exactly the reported size, since libtiff is not built with the sanitizers.
#include <cstdint>
#include <string>

#include "fuzz/support/guarded_import.h"
#include "tiff/import/tiff_image_import.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string path = vxfuzz::TempPath("tiff_import_fuzz", ".tif");
  if (!vxfuzz::WriteInput(path, data, size)) return 0;
  auto image = vxfuzz::CreateImport<vx::TiffImageImportCreator>(path);
  if (!image) return 0;
  vxfuzz::AskForMetadata(image.Get());
  LONG width = 0;
  LONG height = 0;
  image->GetDimensions(&width, &height);
  const int64_t pixels = int64_t{width} * height;
  if (width <= 0 || height <= 0 || pixels > vxfuzz::kMaxPixels) return 0;
  vxfuzz::GuardedBuffer buffer(static_cast<size_t>(pixels) * 4);
  image->Import(buffer.data(), static_cast<LONG>(buffer.size()));
  buffer.CheckGuards();
  return 0;
}
