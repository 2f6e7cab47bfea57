// IZUZavezExportMetadata for the exporter objects: keeps copies of what the host gives, within
// what the format can hold, for every later Export. Nothing given, nothing kept: the exporter
// then writes exactly the file it writes without this interface.
#pragma once

#include <cstddef>

#include "core/metadata/image_metadata.h"
#include "vximgio/vximgio.h"

namespace vx {

// What one format can hold: whether it stores a resolution, and the largest block of each
// kind (0: none at all).
struct MetadataCapacity {
  bool resolution = false;
  size_t iccProfile = 0;
  size_t exif = 0;
  size_t xmp = 0;
};

class ImageExportMetadata : public IZUZavezExportMetadata {
 public:
  explicit ImageExportMetadata(const MetadataCapacity& capacity) : capacity_(capacity) {}

  HRESULT SetResolution(LONG xPixelsPerMeter, LONG yPixelsPerMeter) override;
  HRESULT SetIccProfile(const BYTE* data, LONG size) override;
  HRESULT SetExif(const BYTE* data, LONG size) override;
  HRESULT SetXmp(const BYTE* data, LONG size) override;

 protected:
  const ImageMetadata& metadata() const { return metadata_; }

 private:
  HRESULT Keep(Bytes& block, size_t capacity, const BYTE* data, LONG size);

  MetadataCapacity capacity_;
  ImageMetadata metadata_;
};

}  // namespace vx
