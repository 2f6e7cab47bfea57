#include "import/image_import_metadata.h"

#include <climits>
#include <cstring>

#include "comrt/alloc.h"
#include "core/metadata/exif_block.h"
#include "core/metadata/icc_profile.h"

namespace vx {

namespace {

HRESULT HandOut(const Bytes& block, BYTE** ppData, LONG* size) {
  if (ppData == nullptr || size == nullptr) return E_POINTER;
  *ppData = nullptr;
  *size = 0;
  if (block.empty()) return S_FALSE;
  if (block.size() > static_cast<size_t>(LONG_MAX)) return E_FAIL;
  auto* copy = static_cast<BYTE*>(CoTaskMemAlloc(block.size()));
  if (copy == nullptr) return E_OUTOFMEMORY;
  std::memcpy(copy, block.data(), block.size());
  *ppData = copy;
  *size = static_cast<LONG>(block.size());
  return S_OK;
}

}  // namespace

void ImageImportMetadata::KeepMetadata(const ImageFacts& facts, ImageMetadata metadata) {
  facts_ = facts;
  if (!metadata.iccProfile.empty() && !IccProfileReadable(metadata.iccProfile)) {
    metadata.iccProfile.clear();
  }
  if (!metadata.exif.empty() && !ExifBlockReadable(metadata.exif)) metadata.exif.clear();
  if (!metadata.resolution.Known()) metadata.resolution = {};
  orientation_ = ExifOrientation(metadata.exif);
  metadata_ = std::move(metadata);
}

HRESULT ImageImportMetadata::GetFacts(LONG* bitsPerChannel, tagVXT_COLOR_TYPE* colorType,
                                      LONG* interlaced, LONG* paletteEntries) {
  if (bitsPerChannel != nullptr) *bitsPerChannel = facts_.bitsPerChannel;
  if (colorType != nullptr) *colorType = static_cast<tagVXT_COLOR_TYPE>(facts_.colorType);
  if (interlaced != nullptr) *interlaced = facts_.interlaced ? 1 : 0;
  if (paletteEntries != nullptr) *paletteEntries = facts_.paletteEntries;
  return S_OK;
}

HRESULT ImageImportMetadata::GetResolution(LONG* xPixelsPerMeter, LONG* yPixelsPerMeter) {
  if (xPixelsPerMeter == nullptr || yPixelsPerMeter == nullptr) return E_POINTER;
  *xPixelsPerMeter = metadata_.resolution.xPixelsPerMeter;
  *yPixelsPerMeter = metadata_.resolution.yPixelsPerMeter;
  return metadata_.resolution.Known() ? S_OK : S_FALSE;
}

HRESULT ImageImportMetadata::GetOrientation(LONG* orientation) {
  if (orientation == nullptr) return E_POINTER;
  *orientation = orientation_;
  return S_OK;
}

HRESULT ImageImportMetadata::GetIccProfile(BYTE** ppData, LONG* size) {
  return HandOut(metadata_.iccProfile, ppData, size);
}

HRESULT ImageImportMetadata::GetExif(BYTE** ppData, LONG* size) {
  return HandOut(metadata_.exif, ppData, size);
}

HRESULT ImageImportMetadata::GetXmp(BYTE** ppData, LONG* size) {
  return HandOut(metadata_.xmp, ppData, size);
}

}  // namespace vx
