// Arbitrary bytes as a TIFF settings record: Load, which must leave every setting a value its
// put method could store whatever it read; the settings description walked and one value put
// through it; then the same bytes as the EXIF block the exporter is given, which it splits into
// the file's own directories; then an export of a small picture with those settings and that
// block, which libtiff must read back; then Save.
#include <tiffio.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "fuzz/support/image_fuzzing.h"
#include "fuzz/support/settings_walk.h"
#include "tiff/export/tiff_export.h"

namespace {

bool Writable(LONG compression) {
  return compression == VXT_TIFF_NONE || compression == VXT_TIFF_LZW ||
         compression == VXT_TIFF_JPEG || compression == VXT_TIFF_DEFLATE ||
         compression == VXT_TIFF_PACKBITS;
}

// The written file opens in libtiff with its first directory; its EXIF directory, when it has
// one, reads too.
void CheckWritten(const std::string& path) {
  TIFFSetErrorHandler(nullptr);
  TIFFSetWarningHandler(nullptr);
  TIFF* tif = TIFFOpen(path.c_str(), "r");
  if (tif == nullptr) std::abort();
  uint64_t exif = 0;
  if (TIFFGetField(tif, TIFFTAG_EXIFIFD, &exif) == 1 && TIFFReadEXIFDirectory(tif, exif) != 1)
    std::abort();
  TIFFClose(tif);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string path = vxfuzz::TempPath("tiff_export_fuzz", ".tif");
  comrt::ComPtr<IUnknown> holder;
  vx::TiffExport* exporter = vxfuzz::CreateExport<vx::TiffExport>(holder);
  if (exporter == nullptr) return 0;
  vxfuzz::InputStreamOverBytes stream(data, size);
  exporter->Load(&stream);
  LONG compression = -1, predictor = -1, quality = -1;
  exporter->get_Compression(&compression);
  exporter->get_Predictor(&predictor);
  exporter->get_JpegQuality(&quality);
  if (!Writable(compression) || (predictor != 0 && predictor != 1) || quality < 0 || quality > 100)
    std::abort();
  vxfuzz::WalkSettings(holder.Get(), data, size);

  constexpr size_t kLargestBlock = size_t{16} << 20;
  if (size <= kLargestBlock) exporter->SetExif(data, static_cast<LONG>(size));
  std::remove(path.c_str());
  vxfuzz::ExportInputPicture(exporter, path, data, size);
  CheckWritten(path);
  exporter->Save(&stream, TRUE);
  return 0;
}
