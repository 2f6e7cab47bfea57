/*
 * Stores the resolution and metadata blocks a host supplies, each checked against the format's
 * capacity before anything changes. The three block setters share Keep, which reports problems as
 * result codes.
 */
#include "export/image_export_metadata.h"

#include <new>

namespace vx {

HRESULT ImageExportMetadata::Keep(Bytes& block, size_t capacity, const BYTE* data, LONG size) {
  if (size < 0) return E_INVALIDARG;
  // Clearing is tested before capacity, so it succeeds even for a kind the format cannot hold; a
  // positive size with null data also clears.
  if (data == nullptr || size == 0) {
    block.clear();
    return S_OK;
  }
  if (capacity == 0) return E_NOTIMPL;
  if (static_cast<size_t>(size) > capacity) return E_INVALIDARG;
  try {
    block.assign(data, data + size);
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
  return S_OK;
}

HRESULT ImageExportMetadata::SetResolution(LONG xPixelsPerMeter, LONG yPixelsPerMeter) {
  if (xPixelsPerMeter < 0 || yPixelsPerMeter < 0) return E_INVALIDARG;
  const Resolution r{xPixelsPerMeter, yPixelsPerMeter};
  // An unknown resolution resets the stored one, whatever the format supports.
  if (!r.Known()) {
    metadata_.resolution = {};
    return S_OK;
  }
  if (!capacity_.resolution) return E_NOTIMPL;
  metadata_.resolution = r;
  return S_OK;
}

HRESULT ImageExportMetadata::SetIccProfile(const BYTE* data, LONG size) {
  return Keep(metadata_.iccProfile, capacity_.iccProfile, data, size);
}

HRESULT ImageExportMetadata::SetExif(const BYTE* data, LONG size) {
  return Keep(metadata_.exif, capacity_.exif, data, size);
}

HRESULT ImageExportMetadata::SetXmp(const BYTE* data, LONG size) {
  return Keep(metadata_.xmp, capacity_.xmp, data, size);
}

}  // namespace vx
