// Arbitrary bytes as a JpegExport settings record, the settings description walked and one
// value put through it, then an export of a small buffer with whatever settings resulted.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "comrt/bstr.h"
#include "export/jpeg/jpeg_export.h"
#include "fuzz/support/image_fuzzing.h"
#include "fuzz/support/settings_walk.h"

namespace {

constexpr LONG kWidth = 19;
constexpr LONG kHeight = 11;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string path = vxfuzz::TempPath("vx_jpeg_export_fuzz", ".jpg");
  comrt::ComPtr<IUnknown> holder;
  vx::JpegExport* exporter = vxfuzz::CreateExport<vx::JpegExport>(holder);
  if (exporter == nullptr) return 0;
  vxfuzz::InputStreamOverBytes stream(data, size);
  exporter->Load(&stream);
  vxfuzz::WalkSettings(holder.Get(), data, size);

  // The bytes after the record fill the picture, so that their content varies too.
  std::vector<uint8_t> pixels(static_cast<size_t>(kWidth) * kHeight * 4);
  for (size_t i = 0; i < pixels.size(); ++i)
    pixels[i] = size > 32 ? data[32 + i % (size - 32)] : static_cast<uint8_t>(i);
  comrt::Bstr name(vx::Utf8ToWide(path));
  const HRESULT hr = exporter->Export(name.Get(), kWidth, kHeight, pixels.data());
  if (hr != S_OK && hr != E_FAIL) std::abort();
  std::remove(path.c_str());
  return 0;
}
