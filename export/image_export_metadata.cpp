/*
 * Checks each piece of metadata from the host against capacity_ and keeps a copy in metadata_,
 * which the exporter reads through metadata() when it writes a file. Malformed input gets
 * E_INVALIDARG and a kind the format cannot hold gets E_NOTIMPL; either way what was stored before
 * stays. An empty or neutral value clears its item, even where the format has no room for that
 * kind. Text entries instead pile up until ClearText.
 */
#include "export/image_export_metadata.h"

#include <new>

#include "comrt/bstr.h"
#include "core/metadata/icc_profile.h"
#include "core/metadata/raw_profile.h"
#include "core/metadata/text_entries.h"
#include "platform/wide_name.h"

namespace vx {

namespace {

constexpr char kXmpKeyword[] = "XML:com.adobe.xmp";

// The UTF-8 of a BSTR (null is empty); nothing when it is not valid text.
std::optional<std::string> Utf8Of(BSTR text) {
  if (text == nullptr) return std::string();
  std::optional<std::string> utf8 = WideToUtf8(text, SysStringLen(text));
  if (!utf8 || !ValidUtf8(*utf8)) return std::nullopt;
  return utf8;
}

}  // namespace

HRESULT ImageExportMetadata::Keep(Bytes& block, size_t capacity, const BYTE* data, LONG size) {
  if (size < 0) return E_INVALIDARG;
  // Clearing comes before the capacity check, so with a capacity of 0 a null block returns S_OK,
  // while ten real bytes return E_NOTIMPL.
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
  // A pair that states no resolution drops the stored one, and does so before the capacity check
  // so that clearing succeeds for every format.
  if (!r.Known()) {
    metadata_.resolution = {};
    return S_OK;
  }
  if (!capacity_.resolution) return E_NOTIMPL;
  metadata_.resolution = r;
  return S_OK;
}

// Only a block that Keep would accept for size is tested for usability; null, empty, oversized or
// unsupported input goes straight to Keep and gets the same codes as the other blocks.
HRESULT ImageExportMetadata::SetIccProfile(const BYTE* data, LONG size) {
  // A profile that readers would refuse (libpng: "iCCP: too short" for a header with no tags)
  // is not written at all.
  if (data != nullptr && size > 0 && capacity_.iccProfile > 0 &&
      static_cast<size_t>(size) <= capacity_.iccProfile) {
    try {
      if (!IccProfileUsable(Bytes(data, data + size))) return E_INVALIDARG;
    } catch (const std::bad_alloc&) {
      return E_OUTOFMEMORY;
    }
  }
  return Keep(metadata_.iccProfile, capacity_.iccProfile, data, size);
}

HRESULT ImageExportMetadata::SetExif(const BYTE* data, LONG size) {
  return Keep(metadata_.exif, capacity_.exif, data, size);
}

HRESULT ImageExportMetadata::SetXmp(const BYTE* data, LONG size) {
  return Keep(metadata_.xmp, capacity_.xmp, data, size);
}

HRESULT ImageExportMetadata::SetIptc(const BYTE* data, LONG size) {
  return Keep(metadata_.iptc, capacity_.iptc, data, size);
}

HRESULT ImageExportMetadata::TextFits(const TextEntry& entry) const {
  switch (capacity_.text) {
    case TextCapacity::None:
      return E_NOTIMPL;
    case TextCapacity::Comments:
      if (!IsCommentKeyword(entry.keyword)) return E_NOTIMPL;
      break;
    case TextCapacity::Keywords: {
      // PNG keywords are Latin-1 while the entry holds UTF-8, so the checks run on the converted
      // form, and a keyword that cannot be converted is refused.
      const std::optional<std::string> latin1 = Utf8ToLatin1(entry.keyword);
      // The keywords of the XMP packet and of raw profiles name other kinds.
      if (!latin1 || !PngKeywordValid(*latin1) || *latin1 == kXmpKeyword ||
          !RawProfileName(*latin1).empty())
        return E_INVALIDARG;
      if (entry.text.find('\0') != std::string::npos) return E_INVALIDARG;
      break;
    }
  }
  // The limit counts UTF-8 bytes, not characters: a text of ten "é" takes 20. A text of exactly
  // textBytes still fits.
  return entry.text.size() > capacity_.textBytes ? E_INVALIDARG : S_OK;
}

HRESULT ImageExportMetadata::AddText(BSTR keyword, BSTR text) {
  try {
    std::optional<std::string> k = Utf8Of(keyword);
    std::optional<std::string> t = Utf8Of(text);
    // A format without text answers E_NOTIMPL even for a bad keyword or text, so the host learns
    // that no entry would be taken.
    if (!k || !t || k->empty())
      return capacity_.text == TextCapacity::None ? E_NOTIMPL : E_INVALIDARG;
    TextEntry entry{std::move(*k), std::move(*t)};
    const HRESULT fits = TextFits(entry);
    if (fits != S_OK) return fits;
    // Entries are appended without a search for the keyword, so adding the same one twice keeps
    // both, in order.
    metadata_.text.push_back(std::move(entry));
    return S_OK;
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
}

HRESULT ImageExportMetadata::ClearText() {
  metadata_.text.clear();
  return S_OK;
}

HRESULT ImageExportMetadata::SetGamma(LONG gamma) {
  if (gamma < 0) return E_INVALIDARG;
  // A gamma of 0 skips this test and is stored as the cleared state.
  if (gamma > 0 && !capacity_.pngColor) return E_NOTIMPL;
  metadata_.pngColor.gamma = gamma;
  return S_OK;
}

HRESULT ImageExportMetadata::SetChromaticities(LONG whiteX, LONG whiteY, LONG redX, LONG redY,
                                               LONG greenX, LONG greenY, LONG blueX, LONG blueY) {
  const std::array<int32_t, 8> xy = {whiteX, whiteY, redX, redY, greenX, greenY, blueX, blueY};
  bool any = false;
  // All eight values are checked before anything is stored, so a negative last one leaves the
  // earlier set whole. A single nonzero value is enough to count as a set; only eight zeros clear
  // it.
  for (int32_t v : xy) {
    if (v < 0) return E_INVALIDARG;
    any = any || v != 0;
  }
  PngColorChunks& c = metadata_.pngColor;
  if (!any) {
    c.hasChromaticities = false;
    c.chromaticities = {};
    return S_OK;
  }
  if (!capacity_.pngColor) return E_NOTIMPL;
  c.hasChromaticities = true;
  c.chromaticities = xy;
  return S_OK;
}

HRESULT ImageExportMetadata::SetSrgbIntent(LONG intent) {
  if (intent < -1 || intent > 3) return E_INVALIDARG;
  // Here -1 is the cleared state and 0 is a real intent, so unlike a gamma of 0 it needs a format
  // with PNG colour chunks.
  if (intent >= 0 && !capacity_.pngColor) return E_NOTIMPL;
  metadata_.pngColor.srgbIntent = intent;
  return S_OK;
}

}  // namespace vx
