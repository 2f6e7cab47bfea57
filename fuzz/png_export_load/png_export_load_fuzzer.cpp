// Arbitrary bytes as a PNG settings record: Load, then export a small picture with whatever
// settings resulted (out-of-range levels and interlace types included), then Save.
#include <cstdint>
#include <string>
#include <vector>

#include "export/png/png_export.h"
#include "fuzz/support/image_fuzzing.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string path = vxfuzz::TempPath("png_export_fuzz", ".png");
  comrt::ComPtr<IUnknown> holder;
  vx::PngExport* exporter = vxfuzz::CreateExport<vx::PngExport>(holder);
  if (exporter == nullptr) return 0;
  vxfuzz::InputStreamOverBytes stream(data, size);
  exporter->Load(&stream);

  constexpr LONG kWidth = 9;
  constexpr LONG kHeight = 7;
  std::vector<BYTE> picture(kWidth * kHeight * 4);
  for (size_t i = 0; i < picture.size(); ++i)
    picture[i] = size > 0 ? data[i % size] : static_cast<BYTE>(i);
  vxfuzz::ExportTo(exporter, path, kWidth, kHeight, picture.data());
  exporter->Save(&stream, TRUE);
  return 0;
}
