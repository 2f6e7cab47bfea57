// Arbitrary bytes as a Targa settings record: Load, the settings description walked and one
// value put through it, then export a small picture with whatever settings resulted, then Save.
#include <cstdint>
#include <string>
#include <vector>

#include "export/tga/targa_export.h"
#include "fuzz/support/image_fuzzing.h"
#include "fuzz/support/settings_walk.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string path = vxfuzz::TempPath("tga_export_fuzz", ".tga");
  comrt::ComPtr<IUnknown> holder;
  vx::TargaExport* exporter = vxfuzz::CreateExport<vx::TargaExport>(holder);
  if (exporter == nullptr) return 0;
  vxfuzz::InputStreamOverBytes stream(data, size);
  exporter->Load(&stream);
  vxfuzz::WalkSettings(holder.Get(), data, size);

  // The bytes after the record pick the picture's size, so odd widths and runs appear.
  const LONG width = size > 21 ? 1 + data[21] % 40 : 9;
  const LONG height = size > 22 ? data[22] % 6 : 7;
  std::vector<BYTE> picture(static_cast<size_t>(width) * height * 4 + 1);
  for (size_t i = 0; i < picture.size(); ++i)
    picture[i] = size > 0 ? data[(i / 8) % size] : static_cast<BYTE>(i);
  vxfuzz::ExportTo(exporter, path, width, height, picture.data());
  exporter->Save(&stream, TRUE);
  return 0;
}
