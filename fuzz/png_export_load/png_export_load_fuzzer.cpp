// Arbitrary bytes as a PNG settings record followed by its extra record (colour type and row
// filter): Load, LoadExtraSettings from where the record ended, the settings description
// walked and one value put through it, the source's colour type from the last byte, then
// export a small picture with whatever settings resulted (out-of-range levels and interlace
// types included) and Save both.
#include <cstdint>
#include <string>

#include "export/png/png_export.h"
#include "fuzz/support/image_fuzzing.h"
#include "fuzz/support/settings_walk.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string path = vxfuzz::TempPath("png_export_fuzz", ".png");
  comrt::ComPtr<IUnknown> holder;
  vx::PngExport* exporter = vxfuzz::CreateExport<vx::PngExport>(holder);
  if (exporter == nullptr) return 0;
  vxfuzz::InputStreamOverBytes stream(data, size);
  exporter->Load(&stream);
  exporter->LoadExtraSettings(&stream);
  vxfuzz::WalkSettings(holder.Get(), data, size);
  exporter->SetSourceFacts(8, static_cast<tagVXT_COLOR_TYPE>(size > 0 ? data[size - 1] % 8 : 0), 0);

  vxfuzz::ExportInputPicture(exporter, path, data, size);
  exporter->Save(&stream, TRUE);
  exporter->SaveExtraSettings(&stream, TRUE);
  return 0;
}
