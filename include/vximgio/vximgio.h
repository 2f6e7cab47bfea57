// The published interfaces and identities of the vximgio image component library.
//
// A host creates ImageImportQuery or ImageExportQuery through CoCreateInstance, picks a format
// by filter index or file extension, and calls the importer or exporter it receives. Every
// interface derives directly from IUnknown; methods are listed in their v-table slot order.
//
// The two metadata interfaces at the end are additive: an object of another module, or of an
// older one, may not answer them, and a host then goes on with pixels alone.
#pragma once

#include "comrt/comrt.h"

// --- Type library and categories ---------------------------------------
inline constexpr GUID LIBID_vximgioLib = comrt::MakeGuid("7599AD07-D6DC-49A9-8EEF-1EFF4691A7FA");
inline constexpr CATID CATID_ImageImport = comrt::MakeGuid("FF311C8B-4A74-4FB0-BCF6-9D8693AFAC98");
inline constexpr CATID CATID_ImageExport = comrt::MakeGuid("BFB59942-68A7-4459-8092-F66CEB186B38");

// --- Interface identifiers ---------------------------------------------
inline constexpr IID IID_IZUZavezImportQuery =
    comrt::MakeGuid("8582E2EA-B8B4-490D-83FA-ABB1DBD70743");
inline constexpr IID IID_IZUZavezImport = comrt::MakeGuid("B8FAD912-576A-4EA6-99A1-E9637571D69A");
inline constexpr IID IID_IZUZavezImportCreator =
    comrt::MakeGuid("859BE7F3-C4D4-49F1-90A6-008FDD724DB1");
inline constexpr IID IID_IZUZavezExportQuery =
    comrt::MakeGuid("D0BA3B16-BD3F-4BFD-972C-027268E56F32");
inline constexpr IID IID_IZUZavezExport = comrt::MakeGuid("2B7BDDD5-A9EB-4185-BB6B-34C42208D421");
inline constexpr IID IID_ITargaExportCtrl = comrt::MakeGuid("E2F9B717-9ADE-4A46-9DDC-B65866A7B4A8");
inline constexpr IID IID_IBitmapExportCtrl =
    comrt::MakeGuid("7657BBCC-BD9F-4E07-B0CA-4640A465E65D");
inline constexpr IID IID_IJpegExportCtrl = comrt::MakeGuid("DF74EDB9-FBF5-4D90-AE9B-B12C59331718");
inline constexpr IID IID_IPngExportCtrl = comrt::MakeGuid("BFEB168F-8E97-470D-B78C-06D0FF11695A");
inline constexpr IID IID_IZUZavezImageMetadata =
    comrt::MakeGuid("8CE7A3D2-FF90-48EB-B1E4-B46A0179533A");
inline constexpr IID IID_IZUZavezExportMetadata =
    comrt::MakeGuid("E9302225-1468-4F40-949C-A1C4C6779DDB");

// --- Class identifiers, in class-table order ---------------------------
inline constexpr CLSID CLSID_TargaImageImportCreator =
    comrt::MakeGuid("B1604A9B-3269-45F4-A6F7-17FB46B47D04");
inline constexpr CLSID CLSID_BitmapImageImportCreator =
    comrt::MakeGuid("64A03EDB-59F1-419A-8060-AE908F954675");
inline constexpr CLSID CLSID_PngImageImportCreator =
    comrt::MakeGuid("393DF70C-79A7-4BB0-9BD9-A270DCDA56AA");
inline constexpr CLSID CLSID_JpegImageImportCreator =
    comrt::MakeGuid("80706892-52B1-41D4-B0EE-D9B2287751F4");
inline constexpr CLSID CLSID_ImageImportQuery =
    comrt::MakeGuid("E1E7AFC0-5C24-471D-B5E6-F821524F9A78");
inline constexpr CLSID CLSID_TargaExport = comrt::MakeGuid("1A21AA30-563B-4594-B648-A316B44EECBD");
inline constexpr CLSID CLSID_TargaProp = comrt::MakeGuid("FC0625E0-778C-47C6-A0DC-5C6881587AC9");
inline constexpr CLSID CLSID_ImageExportQuery =
    comrt::MakeGuid("D0724EA6-BAF4-449C-B2B3-FF9DA04B3EC1");
inline constexpr CLSID CLSID_BitmapExport = comrt::MakeGuid("9D8EF5CF-F475-47E5-A935-2826B41441FA");
inline constexpr CLSID CLSID_BitmapProp = comrt::MakeGuid("58B50008-A95D-4905-B523-BB3A1CF62091");
inline constexpr CLSID CLSID_JpegExport = comrt::MakeGuid("9E87E2AE-FED8-4AC5-A989-922E36AEA505");
inline constexpr CLSID CLSID_JpegProp = comrt::MakeGuid("79AE2ACD-2721-4221-98B6-7C580CBAF6BB");
inline constexpr CLSID CLSID_PngExport = comrt::MakeGuid("3E473B9F-B9F3-4085-947F-FF937B975C25");
inline constexpr CLSID CLSID_PngProp = comrt::MakeGuid("A35E8EF6-5E0C-4439-8466-C0F39BDCD5A3");

// --- Enumerations -------------------------------------------------------
enum tagVXT_JPEG_DCT : int32_t {
  VXT_DCT_ISLOW = 0,  // accurate integer forward DCT
  VXT_DCT_IFAST = 1,  // fast integer forward DCT
  VXT_DCT_FLOAT = 2,  // floating-point forward DCT
};
static_assert(sizeof(tagVXT_JPEG_DCT) == 4);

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

struct IZUZavezImport;
struct IZUZavezExport;

// --- Interfaces ---------------------------------------------------------
struct IZUZavezImportQuery : IUnknown {
  virtual HRESULT GetImportFilterString(BSTR* filter) = 0;
  virtual HRESULT GetImportObject(BSTR fileName, LONG filterIndex,
                                  IZUZavezImport** ppImageImport) = 0;
};

struct IZUZavezImport : IUnknown {
  virtual HRESULT GetWidth(LONG* width) = 0;
  virtual HRESULT GetHeight(LONG* height) = 0;
  virtual HRESULT GetDimensions(LONG* width, LONG* height) = 0;
  virtual HRESULT GetAlphaDeep(LONG* alphaDeep) = 0;
  // pData: width x height 32-bit pixels (B, G, R, A), rows bottom-up.
  virtual HRESULT Import(BYTE* pData, LONG dataSize) = 0;
};

struct IZUZavezImportCreator : IUnknown {
  virtual HRESULT Create(BSTR fileName, IZUZavezImport** ppImage) = 0;
};

struct IZUZavezExportQuery : IUnknown {
  virtual HRESULT GetExportFilterString(BSTR* filter) = 0;
  // An exporter whose stored record it refuses comes with its defaults.
  virtual HRESULT GetExportObject(BSTR fileName, LONG filterIndex, IStorage* pStorage,
                                  IZUZavezExport** obj) = 0;
  virtual HRESULT ConfigureExport(HWND hwndOwner, LONG index, IStorage* pStorage) = 0;
};

struct IZUZavezExport : IUnknown {
  // data: width x height 32-bit pixels (B, G, R, A), rows bottom-up. A width or height below 1
  // is E_INVALIDARG, answered before any file is made or touched.
  virtual HRESULT Export(BSTR fileName, LONG width, LONG height, BYTE* data) = 0;
};

struct ITargaExportCtrl : IUnknown {
  virtual HRESULT get_BitDepth(BYTE* pVal) = 0;
  virtual HRESULT put_BitDepth(BYTE value) = 0;
  virtual HRESULT get_RLE(LONG* pVal) = 0;
  virtual HRESULT put_RLE(LONG value) = 0;
};

struct IBitmapExportCtrl : IUnknown {
  virtual HRESULT get_BitDepth(BYTE* pVal) = 0;
  virtual HRESULT put_BitDepth(BYTE value) = 0;
};

struct IJpegExportCtrl : IUnknown {
  virtual HRESULT get_Quality(BYTE* pVal) = 0;
  virtual HRESULT put_Quality(BYTE value) = 0;
  virtual HRESULT get_DCTMethod(tagVXT_JPEG_DCT* pVal) = 0;
  virtual HRESULT put_DCTMethod(tagVXT_JPEG_DCT value) = 0;
  virtual HRESULT get_SmoothingFactor(LONG* pVal) = 0;
  virtual HRESULT put_SmoothingFactor(LONG value) = 0;
  virtual HRESULT get_Baseline(LONG* pVal) = 0;
  virtual HRESULT put_Baseline(LONG value) = 0;
  virtual HRESULT get_Grayscale(LONG* pVal) = 0;
  virtual HRESULT put_Grayscale(LONG value) = 0;
  virtual HRESULT get_Progressive(LONG* pVal) = 0;
  virtual HRESULT put_Progressive(LONG value) = 0;
  virtual HRESULT get_Optimize(LONG* pVal) = 0;
  virtual HRESULT put_Optimize(LONG value) = 0;
};

struct IPngExportCtrl : IUnknown {
  virtual HRESULT get_CompressionLevel(LONG* pVal) = 0;
  virtual HRESULT put_CompressionLevel(LONG value) = 0;
  virtual HRESULT get_Interlaced(LONG* pVal) = 0;
  virtual HRESULT put_Interlaced(LONG value) = 0;
};

// --- Metadata -----------------------------------------------------------
// Byte arrays handed out are allocated with CoTaskMemAlloc and freed by the caller with
// CoTaskMemFree; byte arrays handed in stay the caller's and are copied.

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

// On the exporter objects whose format can store some metadata (PNG, JPEG, BMP), for every
// later Export until changed. Nothing set, nothing written: the file is then byte for byte what
// the exporter writes without this interface. E_NOTIMPL for a kind the format cannot hold,
// E_INVALIDARG for a block too large for it (or a negative value); a null pointer or a size of 0
// clears.
struct IZUZavezExportMetadata : IUnknown {
  virtual HRESULT SetResolution(LONG xPixelsPerMeter, LONG yPixelsPerMeter) = 0;
  virtual HRESULT SetIccProfile(const BYTE* data, LONG size) = 0;
  virtual HRESULT SetExif(const BYTE* data, LONG size) = 0;
  virtual HRESULT SetXmp(const BYTE* data, LONG size) = 0;
};
