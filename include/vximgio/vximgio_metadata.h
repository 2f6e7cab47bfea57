// The metadata interfaces of the vximgio image component library: what a file holds besides
// its pixels, asked of an importer after Create, and given to an exporter before Export.
//
// Both are additive: an object of another module, or an older one, may not answer them, and a
// host must then go on with pixels alone. Slots are listed in v-table order after IUnknown's.
// Byte arrays handed out are allocated with CoTaskMemAlloc and freed by the caller with
// CoTaskMemFree; byte arrays handed in stay the caller's and are copied.
#pragma once

#include "comrt/comrt.h"

inline constexpr IID IID_IZUZavezImageMetadata =
    comrt::MakeGuid("8CE7A3D2-FF90-48EB-B1E4-B46A0179533A");
inline constexpr IID IID_IZUZavezExportMetadata =
    comrt::MakeGuid("E9302225-1468-4F40-949C-A1C4C6779DDB");

// How a file stores its samples (IZUZavezImageMetadata::GetFacts).
enum tagVXT_COLOR_TYPE : int32_t {
  VXT_COLOR_GRAY = 0,
  VXT_COLOR_GRAY_ALPHA = 1,
  VXT_COLOR_RGB = 2,  // also YCbCr JPEG
  VXT_COLOR_RGBA = 3,
  VXT_COLOR_PALETTE = 4,
  VXT_COLOR_CMYK = 5,
  VXT_COLOR_YCCK = 6,
};
static_assert(sizeof(tagVXT_COLOR_TYPE) == 4);

// On importer objects, from Create on. The results describe the file as it is stored; the
// pixels Import delivers are always 8-bit B, G, R, A whatever they say.
struct IZUZavezImageMetadata : IUnknown {
  // Bits per channel as stored (for a palette file, the bits of one index), the colour type,
  // 1 for an Adam7-interlaced PNG or a progressive JPEG (else 0), and the palette's entries
  // (0 without a palette). Any pointer may be null.
  virtual HRESULT GetFacts(LONG* bitsPerChannel, tagVXT_COLOR_TYPE* colorType, LONG* interlaced,
                           LONG* paletteEntries) = 0;
  // Pixels per metre. S_FALSE, with both 0, when the file states no resolution (an aspect
  // ratio alone is none).
  virtual HRESULT GetResolution(LONG* xPixelsPerMeter, LONG* yPixelsPerMeter) = 0;
  // The EXIF orientation, 1 to 8; 1 when the file has no EXIF block or no orientation in it.
  virtual HRESULT GetOrientation(LONG* orientation) = 0;
  // The block in task memory and its size; S_FALSE, with null and 0, when the file holds none
  // or holds a damaged one. The EXIF block starts at its byte-order mark ("II" or "MM").
  virtual HRESULT GetIccProfile(BYTE** ppData, LONG* size) = 0;
  virtual HRESULT GetExif(BYTE** ppData, LONG* size) = 0;
  virtual HRESULT GetXmp(BYTE** ppData, LONG* size) = 0;
};

// On exporter objects that can store some metadata, for every later Export until changed.
// Nothing set, nothing written: the file is what the exporter writes without this interface.
// E_NOTIMPL for a kind the format cannot hold, E_INVALIDARG for a block too large for it (or
// a negative value); a null pointer or a size of 0 clears.
struct IZUZavezExportMetadata : IUnknown {
  virtual HRESULT SetResolution(LONG xPixelsPerMeter, LONG yPixelsPerMeter) = 0;
  virtual HRESULT SetIccProfile(const BYTE* data, LONG size) = 0;
  virtual HRESULT SetExif(const BYTE* data, LONG size) = 0;
  virtual HRESULT SetXmp(const BYTE* data, LONG size) = 0;
};
