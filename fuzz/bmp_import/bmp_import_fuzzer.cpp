// Whole BMP import path on arbitrary bytes: Create, every metadata question, perhaps a smaller
// size, then Import into an exactly sized buffer.
#include <cstdint>
#include <string>

#include "fuzz/support/image_fuzzing.h"
#include "import/bmp/bitmap_image_import.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string path = vxfuzz::TempPath("bmp_import_fuzz", ".bmp");
  if (!vxfuzz::WriteInput(path, data, size)) return 0;
  auto image = vxfuzz::CreateImport<vx::BitmapImageImportCreator>(path);
  if (!image) return 0;
  vxfuzz::AskForMetadata(image.Get());
  vxfuzz::AskForDamage(image.Get());
  LONG width = 0;
  LONG height = 0;
  image->GetDimensions(&width, &height);
  const int64_t pixels = int64_t{width} * height;
  if (width < 0 || height < 0 || pixels > vxfuzz::kMaxPixels) {
    // Sizes no buffer can hold still go through the import's own checks.
    image->Import(nullptr, 0);
    return 0;
  }
  vxfuzz::ImportExactly(image.Get(), vxfuzz::AskForScale(image.Get(), data, size));
  vxfuzz::AskForDamage(image.Get());
  return 0;
}
