/*
 * Answers the metadata questions from what KeepMetadata stored when the file was opened. Most
 * getters go through Checked(), which on first use reads the trailing metadata, drops blocks that
 * cannot be read and works out orientation and resolution; later calls reuse that result.
 * GetFacts, GetInterlacing and GetAlphaBits need only the stored facts and skip that work. S_FALSE
 * generally means that the file does not state the value, while the outputs still get a defined
 * one.
 */
#include "import/image_import_metadata.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstring>

#include "comrt/alloc.h"
#include "comrt/bstr.h"
#include "core/metadata/exif_block.h"
#include "core/metadata/icc_profile.h"
#include "core/metadata/iptc_block.h"
#include "platform/wide_name.h"

namespace vx {

namespace {

// Gives the caller its own CoTaskMemAlloc copy, to be released with CoTaskMemFree. An empty block
// gives null, size 0 and S_FALSE, which is also how a block dropped by Checked() appears.
HRESULT HandOut(const Bytes& block, BYTE** ppData, LONG* size) {
  if (ppData == nullptr || size == nullptr) return E_POINTER;
  *ppData = nullptr;
  *size = 0;
  if (block.empty()) return S_FALSE;
  // The size is reported as a LONG, so a longer block would come out negative or cut short.
  if (block.size() > static_cast<size_t>(LONG_MAX)) return E_FAIL;
  auto* copy = static_cast<BYTE*>(CoTaskMemAlloc(block.size()));
  if (copy == nullptr) return E_OUTOFMEMORY;
  std::memcpy(copy, block.data(), block.size());
  *ppData = copy;
  *size = static_cast<LONG>(block.size());
  return S_OK;
}

BSTR WideCopy(const std::string& utf8) {
  const std::u16string wide = Utf8ToWide(utf8);
  return SysAllocStringLen(wide.data(), static_cast<UINT>(wide.size()));
}

}  // namespace

// Must come before the first question that uses Checked(): its single run works on the metadata
// stored here, and a later replacement would go unchecked.
void ImageImportMetadata::KeepMetadata(const ImageFacts& facts, int32_t alphaDeep,
                                       ImageMetadata metadata) {
  facts_ = facts;
  alphaDeep_ = alphaDeep;
  metadata_ = std::move(metadata);
}

const ImageMetadata& ImageImportMetadata::Checked() {
  // Concurrent first callers wait for one run; afterwards metadata_ and orientation_ are only
  // read, so the returned reference can be used without a lock.
  std::call_once(checked_, [this] {
    ImageMetadata& m = metadata_;
    try {
      // Comes first so that blocks found late in the file pass the same checks as those read at
      // opening.
      ReadTrailingMetadata(m);
      if (!m.iccProfile.empty() && !IccProfileReadable(m.iccProfile)) m.iccProfile = {};
      if (!m.exif.empty() && !ExifBlockReadable(m.exif)) m.exif = {};
      if (!m.iptc.empty() && !IptcReadable(m.iptc)) m.iptc = {};
      // Reads the EXIF block after its check, so one just dropped has no say in orientation or
      // resolution.
      orientation_ = ExifOrientation(m.exif);
      // Most camera and phone files state their resolution in EXIF alone.
      if (!m.resolution.Known()) m.resolution = ExifResolution(m.exif);
    } catch (...) {  // out of memory while checking: what cannot be checked is not handed out
      m.iccProfile = {};
      m.exif = {};
      m.iptc = {};
      orientation_ = 1;
    }
    // Outside the try so that it also runs after a failure: a resolution that is still not Known()
    // returns to its defaults, and GetResolution then pairs those with S_FALSE.
    if (!m.resolution.Known()) m.resolution = {};
  });
  return metadata_;
}

// Every pointer is optional here, so a caller can ask for a single fact.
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
  const Resolution& r = Checked().resolution;
  *xPixelsPerMeter = r.xPixelsPerMeter;
  *yPixelsPerMeter = r.yPixelsPerMeter;
  return r.Known() ? S_OK : S_FALSE;
}

HRESULT ImageImportMetadata::GetOrientation(LONG* orientation) {
  if (orientation == nullptr) return E_POINTER;
  // Called for its effect: orientation_ is settled only once the check has run.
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

HRESULT ImageImportMetadata::GetIptc(BYTE** ppData, LONG* size) {
  return HandOut(Checked().iptc, ppData, size);
}

HRESULT ImageImportMetadata::GetTextCount(LONG* count) {
  if (count == nullptr) return E_POINTER;
  const size_t n = Checked().text.size();
  *count = static_cast<LONG>(std::min<size_t>(n, INT32_MAX));
  return S_OK;
}

HRESULT ImageImportMetadata::GetText(LONG index, BSTR* keyword, BSTR* text) {
  if (keyword == nullptr || text == nullptr) return E_POINTER;
  *keyword = nullptr;
  *text = nullptr;
  const std::vector<TextEntry>& entries = Checked().text;
  // The sign is tested before the cast, and with no entries even index 0 is refused.
  if (index < 0 || static_cast<size_t>(index) >= entries.size()) return E_INVALIDARG;
  try {
    const TextEntry& e = entries[static_cast<size_t>(index)];
    BSTR k = WideCopy(e.keyword);
    BSTR t = WideCopy(e.text);
    // Either copy may have failed alone; SysFreeString ignores null, so both can be passed to it.
    if (k == nullptr || t == nullptr) {
      SysFreeString(k);
      SysFreeString(t);
      return E_OUTOFMEMORY;
    }
    *keyword = k;
    *text = t;
    return S_OK;
  } catch (...) {
    return E_OUTOFMEMORY;
  }
}

HRESULT ImageImportMetadata::GetGamma(LONG* gamma) {
  if (gamma == nullptr) return E_POINTER;
  *gamma = Checked().pngColor.gamma;
  return *gamma > 0 ? S_OK : S_FALSE;
}

HRESULT ImageImportMetadata::GetChromaticities(LONG* whiteX, LONG* whiteY, LONG* redX, LONG* redY,
                                               LONG* greenX, LONG* greenY, LONG* blueX,
                                               LONG* blueY) {
  // The order here must match that of the chromaticities array, since values are paired by index.
  // All eight pointers are checked before the first write.
  LONG* out[8] = {whiteX, whiteY, redX, redY, greenX, greenY, blueX, blueY};
  for (LONG* p : out) {
    if (p == nullptr) return E_POINTER;
  }
  const PngColorChunks& c = Checked().pngColor;
  for (size_t i = 0; i < 8; ++i) *out[i] = c.hasChromaticities ? c.chromaticities[i] : 0;
  return c.hasChromaticities ? S_OK : S_FALSE;
}

HRESULT ImageImportMetadata::GetSrgbIntent(LONG* intent) {
  if (intent == nullptr) return E_POINTER;
  *intent = Checked().pngColor.srgbIntent;
  // 0 is a valid intent, so a negative value marks a missing one; it is still written to the
  // caller.
  return *intent >= 0 ? S_OK : S_FALSE;
}

// Gives 0 for not interlaced, 1 for interlaced and 2 for progressive; the progressive flag counts
// only when interlaced is set as well.
HRESULT ImageImportMetadata::GetInterlacing(LONG* interlacing) {
  if (interlacing == nullptr) return E_POINTER;
  *interlacing = !facts_.interlaced ? 0 : facts_.progressive ? 2 : 1;
  return S_OK;
}

// The reader's alpha depth wins when above 0. With depth 0, a picture whose transparency comes
// from a key colour reports 8, and others report 0.
HRESULT ImageImportMetadata::GetAlphaBits(LONG* alphaBits) {
  if (alphaBits == nullptr) return E_POINTER;
  *alphaBits = alphaDeep_ > 0 ? alphaDeep_ : (facts_.keyedAlpha ? 8 : 0);
  return S_OK;
}

}  // namespace vx
