// Arbitrary bytes as a PNG settings record: Load, then export a small picture with whatever
// settings resulted (out-of-range levels and interlace types included), then Save.
#include <cstdint>
#include <string>

#include "export/png/png_export.h"
#include "fuzz/support/image_fuzzing.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string path = vxfuzz::TempPath("png_export_fuzz", ".png");
  comrt::ComPtr<IUnknown> holder;
  vx::PngExport* exporter = vxfuzz::CreateExport<vx::PngExport>(holder);
  if (exporter == nullptr) return 0;
  vxfuzz::InputStreamOverBytes stream(data, size);
  exporter->Load(&stream);

  vxfuzz::ExportInputPicture(exporter, path, data, size);
  exporter->Save(&stream, TRUE);
  return 0;
}
