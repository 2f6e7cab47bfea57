// Arbitrary bytes as a BMP settings record: Load through a host stream over the bytes, the
// settings description walked and one value put through it, then export a small picture with
// whatever setting resulted.
#include <cstdint>
#include <memory>
#include <string>

#include "export/bmp/bitmap_export.h"
#include "fuzz/support/image_fuzzing.h"
#include "fuzz/support/settings_walk.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string path = vxfuzz::TempPath("bmp_export_load_fuzz", ".bmp");
  comrt::ComPtr<IUnknown> holder;
  vx::BitmapExport* exporter = vxfuzz::CreateExport<vx::BitmapExport>(holder);
  if (exporter == nullptr) return 0;
  vxfuzz::InputStreamOverBytes stream(data, size);
  exporter->Load(&stream);
  vxfuzz::WalkSettings(holder.Get(), data, size);
  constexpr LONG kWidth = 3;
  constexpr LONG kHeight = 2;
  std::unique_ptr<BYTE[]> pixels(new BYTE[kWidth * kHeight * 4]);
  for (LONG i = 0; i < kWidth * kHeight * 4; ++i) pixels[i] = static_cast<BYTE>(i * 41);
  vxfuzz::ExportTo(exporter, path, kWidth, kHeight, pixels.get());
  return 0;
}
