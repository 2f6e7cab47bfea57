// IZUZavezExportMetadata and IZUZavezExportMetadataEx for the exporter objects: keeps copies of
// what the host gives, within what the format can hold, for every later Export. Nothing given,
// nothing kept: the exporter then writes exactly the file it writes without these interfaces.
#pragma once

#include <cstddef>

#include "core/metadata/image_metadata.h"
#include "vximgio/vximgio.h"

namespace vx {

// Which text entries a format holds: none, comments alone (JPEG), or any keyword (PNG).
enum class TextCapacity { None, Comments, Keywords };

// What one format can hold: whether it stores a resolution, and the largest block of each
// kind (0: none at all). Profiles are taken only when readers will take them too.
struct MetadataCapacity {
  bool resolution = false;
  size_t iccProfile = 0;
  size_t exif = 0;
  size_t xmp = 0;
  size_t iptc = 0;
  TextCapacity text = TextCapacity::None;
  size_t textBytes = 0;  // the longest text of one entry, in UTF-8
  bool pngColor = false;
};

class ImageExportMetadata : public IZUZavezExportMetadata, public IZUZavezExportMetadataEx {
 public:
  explicit ImageExportMetadata(const MetadataCapacity& capacity) : capacity_(capacity) {}

  HRESULT SetResolution(LONG xPixelsPerMeter, LONG yPixelsPerMeter) override;
  HRESULT SetIccProfile(const BYTE* data, LONG size) override;
  HRESULT SetExif(const BYTE* data, LONG size) override;
  HRESULT SetXmp(const BYTE* data, LONG size) override;

  // IZUZavezExportMetadataEx
  HRESULT SetIptc(const BYTE* data, LONG size) override;
  HRESULT AddText(BSTR keyword, BSTR text) override;
  HRESULT ClearText() override;
  HRESULT SetGamma(LONG gamma) override;
  HRESULT SetChromaticities(LONG whiteX, LONG whiteY, LONG redX, LONG redY, LONG greenX,
                            LONG greenY, LONG blueX, LONG blueY) override;
  HRESULT SetSrgbIntent(LONG intent) override;

 protected:
  const ImageMetadata& metadata() const { return metadata_; }

 private:
  HRESULT Keep(Bytes& block, size_t capacity, const BYTE* data, LONG size);
  // S_OK when the entry suits the format's text, else why not.
  HRESULT TextFits(const TextEntry& entry) const;

  MetadataCapacity capacity_;
  ImageMetadata metadata_;
};

}  // namespace vx
