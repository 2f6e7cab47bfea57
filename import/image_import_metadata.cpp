/*
 * Answers a host's questions about an opened picture from the facts and metadata its reader left.
 * KeepMetadata stores the record, and the first question that needs more than the facts runs
 * Checked, which drops unreadable blocks once for all later callers. The block getters then pass
 * their block to HandOut, which gives the caller its own copy.
 */
#include "import/image_import_metadata.h"

#include <climits>
#include <cstring>

#include "comrt/alloc.h"
#include "core/metadata/exif_block.h"
#include "core/metadata/icc_profile.h"

namespace vx {

namespace {

// Both outputs are cleared before anything can fail, so an absent block gives null, 0 and S_FALSE.
// On S_OK the caller owns the copy and frees it with CoTaskMemFree.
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

// Must run before the first Checked call: the check is not repeated, so blocks stored later would
// go out unchecked.
void ImageImportMetadata::KeepMetadata(const ImageFacts& facts, ImageMetadata metadata) {
  facts_ = facts;
  metadata_ = std::move(metadata);
}

const ImageMetadata& ImageImportMetadata::Checked() {
  // Concurrent first callers wait here until one has finished the check. The lambda catches its
  // own exceptions, since one that escaped would leave the flag unset and reach the host.
  std::call_once(checked_, [this] {
    ImageMetadata& m = metadata_;
    try {
      if (!m.iccProfile.empty() && !IccProfileReadable(m.iccProfile)) m.iccProfile = {};
      if (!m.exif.empty() && !ExifBlockReadable(m.exif)) m.exif = {};
      // Read after the Exif check, so a dropped block cannot supply an orientation.
      orientation_ = ExifOrientation(m.exif);
    } catch (...) {  // out of memory while checking: what cannot be checked is not handed out
      m.iccProfile = {};
      m.exif = {};
      orientation_ = 1;
    }
    if (!m.resolution.Known()) m.resolution = {};
  });
  return metadata_;
}

HRESULT ImageImportMetadata::GetFacts(LONG* bitsPerChannel, tagVXT_COLOR_TYPE* colorType,
                                      LONG* interlaced, LONG* paletteEntries) {
  if (bitsPerChannel != nullptr) *bitsPerChannel = facts_.bitsPerChannel;
  // The cast keeps the number, so both enumerations must use the same values.
  if (colorType != nullptr) *colorType = static_cast<tagVXT_COLOR_TYPE>(facts_.colorType);
  if (interlaced != nullptr) *interlaced = facts_.interlaced ? 1 : 0;
  if (paletteEntries != nullptr) *paletteEntries = facts_.paletteEntries;
  return S_OK;
}

HRESULT ImageImportMetadata::GetResolution(LONG* xPixelsPerMeter, LONG* yPixelsPerMeter) {
  if (xPixelsPerMeter == nullptr || yPixelsPerMeter == nullptr) return E_POINTER;
  const Resolution& r = Checked().resolution;
  *xPixelsPerMeter = r.xPixelsPerMeter;
  *yPixelsPerMeter = r.yPixelsPerMeter;
  return r.Known() ? S_OK : S_FALSE;
}

HRESULT ImageImportMetadata::GetOrientation(LONG* orientation) {
  if (orientation == nullptr) return E_POINTER;
  Checked();
  *orientation = orientation_;
  return S_OK;
}

HRESULT ImageImportMetadata::GetIccProfile(BYTE** ppData, LONG* size) {
  return HandOut(Checked().iccProfile, ppData, size);
}

HRESULT ImageImportMetadata::GetExif(BYTE** ppData, LONG* size) {
  return HandOut(Checked().exif, ppData, size);
}

HRESULT ImageImportMetadata::GetXmp(BYTE** ppData, LONG* size) {
  return HandOut(Checked().xmp, ppData, size);
}

}  // namespace vx
