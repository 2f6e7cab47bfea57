// Arbitrary bytes as a WebP settings record: Load, which must leave every setting in its range
// whatever it read, the settings description walked and one value put through it, then export
// a small picture with those settings, then Save.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "fuzz/support/image_fuzzing.h"
#include "fuzz/support/settings_walk.h"
#include "webgif/export/webp_export.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string path = vxfuzz::TempPath("webp_export_fuzz", ".webp");
  comrt::ComPtr<IUnknown> holder;
  vx::WebpExport* exporter = vxfuzz::CreateExport<vx::WebpExport>(holder);
  if (exporter == nullptr) return 0;
  vxfuzz::InputStreamOverBytes stream(data, size);
  exporter->Load(&stream);
  LONG quality = -1, lossless = -1, method = -1;
  exporter->get_Quality(&quality);
  exporter->get_Lossless(&lossless);
  exporter->get_Method(&method);
  if (quality < 0 || quality > 100 || (lossless != 0 && lossless != 1) || method < 0 || method > 6)
    std::abort();
  vxfuzz::WalkSettings(holder.Get(), data, size);

  vxfuzz::ExportInputPicture(exporter, path, data, size);
  exporter->Save(&stream, TRUE);
  return 0;
}
