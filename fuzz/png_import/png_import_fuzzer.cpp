// Whole PNG import path on arbitrary bytes: Create, every metadata question, perhaps a smaller
// size, then Import into an exactly sized buffer.
#include <cstdint>
#include <string>

#include "fuzz/support/image_fuzzing.h"
#include "import/png/png_image_import.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string path = vxfuzz::TempPath("png_import_fuzz", ".png");
  if (!vxfuzz::WriteInput(path, data, size)) return 0;
  auto image = vxfuzz::CreateImport<vx::PngImageImportCreator>(path);
  if (!image) return 0;
  vxfuzz::AskForMetadata(image.Get());
  vxfuzz::AskForDamage(image.Get());
  LONG width = 0;
  LONG height = 0;
  image->GetDimensions(&width, &height);
  const int64_t pixels = int64_t{width} * height;
  if (width <= 0 || height <= 0 || pixels > vxfuzz::kMaxPixels) return 0;
  vxfuzz::ImportExactly(image.Get(), vxfuzz::AskForScale(image.Get(), data, size));
  vxfuzz::AskForDamage(image.Get());
  return 0;
}
