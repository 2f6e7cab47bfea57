// The PNG and JPEG exporters given arbitrary metadata blocks, as a conversion hands on those of
// another file: the first byte picks the format and the kind of block, the rest is the block.
// The file written must import again, the EXIF block and the XMP packet must come back whole
// (EXIF when it reads as a block at all), and a profile must come back unchanged or not at all;
// a profile is taken exactly when Little CMS can use it.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "comrt/bstr.h"
#include "core/metadata/exif_block.h"
#include "core/metadata/icc_profile.h"
#include "export/jpeg/jpeg_export.h"
#include "export/png/png_export.h"
#include "fuzz/support/image_fuzzing.h"
#include "import/jpeg/jpeg_image_import.h"
#include "import/png/png_image_import.h"

namespace {

enum class Kind { Profile, Exif, Xmp };

HRESULT Give(IZUZavezExportMetadata* m, Kind kind, const vx::Bytes& block) {
  const auto size = static_cast<LONG>(block.size());
  switch (kind) {
    case Kind::Profile:
      return m->SetIccProfile(block.data(), size);
    case Kind::Exif:
      return m->SetExif(block.data(), size);
    case Kind::Xmp:
      return m->SetXmp(block.data(), size);
  }
  return E_FAIL;
}

vx::Bytes Taken(IZUZavezImageMetadata* m, Kind kind) {
  return vxfuzz::TakeBlock([m, kind](BYTE** d, LONG* s) {
    return kind == Kind::Profile ? m->GetIccProfile(d, s)
           : kind == Kind::Exif  ? m->GetExif(d, s)
                                 : m->GetXmp(d, s);
  });
}

// What must come back of a block the exporter took.
void Check(const vx::Bytes& given, const vx::Bytes& back, Kind kind, bool png) {
  switch (kind) {
    case Kind::Profile:
      if (!back.empty() && back != given) std::abort();
      // The JPEG writer keeps the usable RGB profiles it is given.
      if (!png &&
          back.empty() != !(vx::IccProfileSuits(given, false) && vx::IccProfileUsable(given)))
        std::abort();
      break;
    case Kind::Exif:
      if (back != (vx::ExifBlockReadable(given) ? given : vx::Bytes{})) std::abort();
      break;
    case Kind::Xmp: {
      // An iTXt text cannot hold a zero byte, so PNG leaves such a packet out.
      const bool keepable = !png || std::find(given.begin(), given.end(), 0) == given.end();
      if (back != (keepable ? given : vx::Bytes{})) std::abort();
      break;
    }
  }
}

template <class Export, class Creator>
void RoundTrip(const std::string& path, Kind kind, const vx::Bytes& block, bool png) {
  comrt::ComPtr<IUnknown> holder;
  Export* exporter = vxfuzz::CreateExport<Export>(holder);
  if (exporter == nullptr) return;
  const HRESULT given = Give(exporter, kind, block);
  // Every fuzz input fits both formats; a profile is refused when readers could not use it.
  const bool refusable = kind == Kind::Profile && !vx::IccProfileUsable(block);
  if (given != (refusable ? E_INVALIDARG : S_OK)) std::abort();
  BYTE picture[4 * 3 * 4] = {};
  for (size_t i = 0; i < sizeof picture; ++i) picture[i] = static_cast<BYTE>(i * 29);
  comrt::Bstr name(vx::Utf8ToWide(path));
  if (exporter->Export(name.Get(), 4, 3, picture) != S_OK) std::abort();
  auto image = vxfuzz::CreateImport<Creator>(path);
  if (!image) std::abort();
  vxfuzz::AskForMetadata(image.Get());
  comrt::ComPtr<IZUZavezImageMetadata> metadata;
  image->QueryInterface(IID_IZUZavezImageMetadata, metadata.PutVoid());
  Check(block, Taken(metadata.Get(), kind), kind, png);
  vxfuzz::ImportExactly(image.Get(), 4 * 3);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2 || size > 60000) return 0;
  const bool png = data[0] % 2 == 0;
  const auto kind = static_cast<Kind>(data[0] / 2 % 3);
  const vx::Bytes block(data + 1, data + size);
  static const std::string path = vxfuzz::TempPath("metadata_export_fuzz", ".img");
  if (png) {
    RoundTrip<vx::PngExport, vx::PngImageImportCreator>(path, kind, block, true);
  } else {
    RoundTrip<vx::JpegExport, vx::JpegImageImportCreator>(path, kind, block, false);
  }
  std::remove(path.c_str());
  return 0;
}
