// The published interfaces and identities of the vximgio image component library.
//
// A host creates ImageImportQuery or ImageExportQuery through CoCreateInstance, picks a format
// by filter index or file extension, and calls the importer or exporter it receives. Every
// interface derives directly from IUnknown; methods are listed in their v-table slot order.
//
// The interfaces after the component contract are additive: an object of another module, or of
// an older one, may not answer them, and a host then goes on without them (pixels alone without
// the metadata interfaces, the damage report, the limits and the frames; the full picture,
// scaled by the host, without the scaled import; the settings interfaces by name, without the
// settings description).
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
inline constexpr IID IID_IZUZavezScaledImport =
    comrt::MakeGuid("349C6A7C-19BB-4479-BC82-8C6261A9F7DB");
inline constexpr IID IID_IZUZavezImageMetadataEx =
    comrt::MakeGuid("C97B47FC-6AEE-47F2-B7C6-8EABE75F65B1");
inline constexpr IID IID_IZUZavezExportMetadataEx =
    comrt::MakeGuid("106F00CD-122C-40D6-8EBC-49192D1F1D2C");
inline constexpr IID IID_IZUZavezImportColor =
    comrt::MakeGuid("1467F755-DD0A-4709-A3E5-A708BC96AC09");
inline constexpr IID IID_IZUZavezImportDamage =
    comrt::MakeGuid("5C0B9E47-21D8-4F6A-9A3E-7D14C2B8F605");
inline constexpr IID IID_IZUZavezExportLimits =
    comrt::MakeGuid("6E1327E6-169C-4E17-8173-965182390C9D");
inline constexpr IID IID_IZUZavezImageFrames =
    comrt::MakeGuid("3AEB22E1-F930-447E-9717-AEBF9D225D90");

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

// --- Scaled import --------------------------------------------------------
// On importer objects, from Create until Import. A host that wants a smaller picture asks for
// the least size it needs; the importer picks the smallest size its decoder gives cheaply that
// is at least that on both sides (JPEG's DCT scaling by 1/8 to 8/8, WebP's scaled decode), or
// keeps the stored size when its decoder has no cheaper way. The host scales the rest of the
// way. GetWidth, GetHeight and GetDimensions go on answering the stored size; Import fills,
// and checks dataSize against, the delivered size.
struct IZUZavezScaledImport : IUnknown {
  // Asks for at least width x height and answers the size Import will deliver: never larger
  // than the stored size, never smaller than the request on a side where the stored size is
  // larger. Each request replaces the one before. E_INVALIDARG for a side below 1, E_POINTER
  // for a null out-pointer, E_FAIL once Import has run, or when the decoder failed to start
  // again (Import then fails too).
  virtual HRESULT RequestSize(LONG width, LONG height, LONG* deliveredWidth,
                              LONG* deliveredHeight) = 0;
  // The size Import delivers: the stored size until a request changes it.
  virtual HRESULT GetDeliveredSize(LONG* width, LONG* height) = 0;
};

// --- PNG colour type and row filter ---------------------------------------
// Additive, as the metadata interfaces are: the PNG exporter's record (IPersistStream) stays
// as it was, and a host that never asks for these writes the files it always wrote (8-bit
// RGBA, libpng's adaptive filters).

inline constexpr IID IID_IPngExportCtrl2 = comrt::MakeGuid("EEB18FB9-BFBE-41E9-945B-13DE14664C60");
inline constexpr IID IID_IZUZavezExtraSettings =
    comrt::MakeGuid("18D43E07-7B8D-4B88-9FC5-9751EC1B82E1");
inline constexpr IID IID_IZUZavezExportSource =
    comrt::MakeGuid("9889EFBE-19B8-485D-AA89-E5E27FCD43E2");

// The colour type the PNG exporter writes (8 bits per sample, or 1 to 8 bits per index).
enum tagVXT_PNG_COLOR : int32_t {
  // The least of grey, grey+alpha, RGB and RGBA that holds every pixel unchanged (grey when
  // every pixel has red = green = blue, alpha when any pixel is not opaque); a palette when
  // the source was a palette (IZUZavezExportSource) and the colours still fit in 256 entries.
  VXT_PNG_COLOR_AUTO = 0,
  VXT_PNG_COLOR_GRAY = 1,        // forced: luma 0.299 R + 0.587 G + 0.114 B, alpha dropped
  VXT_PNG_COLOR_GRAY_ALPHA = 2,  // forced: the same luma, alpha kept
  VXT_PNG_COLOR_RGB = 3,         // forced: alpha dropped
  VXT_PNG_COLOR_RGBA = 4,        // the default: every file RGBA, as IPngExportCtrl alone writes
  VXT_PNG_COLOR_PALETTE = 5,     // forced: Export fails for a picture of more than 256 colours
};
static_assert(sizeof(tagVXT_PNG_COLOR) == 4);

// The row filter of every row, or libpng's choice per row.
enum tagVXT_PNG_FILTER : int32_t {
  VXT_PNG_FILTER_ADAPTIVE = 0,  // the default: libpng's adaptive choice
  VXT_PNG_FILTER_NONE = 1,
  VXT_PNG_FILTER_SUB = 2,
  VXT_PNG_FILTER_UP = 3,
  VXT_PNG_FILTER_AVERAGE = 4,
  VXT_PNG_FILTER_PAETH = 5,
};
static_assert(sizeof(tagVXT_PNG_FILTER) == 4);

// The PNG exporter's second settings interface. A put of a value outside its enumeration
// answers E_INVALIDARG and stores nothing; every other put stores the value, marks the extra
// settings changed (IZUZavezExtraSettings) and answers S_OK.
struct IPngExportCtrl2 : IUnknown {
  virtual HRESULT get_ColorType(tagVXT_PNG_COLOR* pVal) = 0;
  virtual HRESULT put_ColorType(tagVXT_PNG_COLOR value) = 0;
  virtual HRESULT get_Filter(tagVXT_PNG_FILTER* pVal) = 0;
  virtual HRESULT put_Filter(tagVXT_PNG_FILTER value) = 0;
};

// Settings an exporter keeps beside its IPersistStream record, so that the record, its size
// and its stream stay exactly as hosts have stored them. The export query keeps them in a
// second stream of the host's storage, named from GetExtraSettingsId as the record's stream is
// named from GetClassID (the identifier's first 30 characters after the brace), and writes it
// only when it held something already or the extra settings changed. The record written by
// SaveExtraSettings starts with that identifier.
struct IZUZavezExtraSettings : IUnknown {
  virtual HRESULT GetExtraSettingsId(GUID* id) = 0;
  virtual HRESULT IsExtraSettingsDirty() = 0;  // S_OK when changed since the last load or save
  // E_FAIL for a wrong identifier, a short or failing stream, or a value out of range; the
  // settings are then as they were.
  virtual HRESULT LoadExtraSettings(IStream* stream) = 0;
  virtual HRESULT SaveExtraSettings(IStream* stream, BOOL clearDirty) = 0;
  virtual HRESULT GetExtraSettingsSizeMax(ULARGE_INTEGER* size) = 0;
};

// What a host knows of where the picture it exports came from, as IZUZavezImageMetadata's
// GetFacts gave it; kept for every later Export until changed. The PNG exporter's automatic
// colour type writes a palette only after it was told of a palette source. E_INVALIDARG for a
// colour type outside its enumeration.
struct IZUZavezExportSource : IUnknown {
  virtual HRESULT SetSourceFacts(LONG bitsPerChannel, tagVXT_COLOR_TYPE colorType,
                                 LONG paletteEntries) = 0;
};

// --- Further metadata and colour ----------------------------------------
// Text is UTF-16 at this boundary; strings handed out are freed by the caller with
// SysFreeString.

// On importer objects beside IZUZavezImageMetadata, from Create on: the kinds beyond it.
struct IZUZavezImageMetadataEx : IUnknown {
  // The IPTC-IIM datasets (a JPEG's Photoshop APP13 resource 0x0404, a PNG's "Raw profile type
  // iptc"), in task memory; S_FALSE, with null and 0, when the file holds none or a damaged run.
  virtual HRESULT GetIptc(BYTE** ppData, LONG* size) = 0;
  // The text entries: PNG tEXt, zTXt and iTXt keywords and texts (not the XMP packet nor raw
  // profiles), JPEG comments as "Comment"; in file order.
  virtual HRESULT GetTextCount(LONG* count) = 0;
  // Entry index (0 .. count - 1); E_INVALIDARG for any other index, with both set to null.
  virtual HRESULT GetText(LONG index, BSTR* keyword, BSTR* text) = 0;
  // PNG gAMA, gamma times 100000; S_FALSE, with 0, when the file has none.
  virtual HRESULT GetGamma(LONG* gamma) = 0;
  // PNG cHRM, each times 100000; S_FALSE, with all 0, when the file has none.
  virtual HRESULT GetChromaticities(LONG* whiteX, LONG* whiteY, LONG* redX, LONG* redY,
                                    LONG* greenX, LONG* greenY, LONG* blueX, LONG* blueY) = 0;
  // PNG sRGB, the rendering intent 0..3; S_FALSE, with -1, when the file has none.
  virtual HRESULT GetSrgbIntent(LONG* intent) = 0;
  // The bits of alpha the pixels Import delivers can carry: the alpha channel's depth, or 8
  // where a transparency table or key colour (PNG tRNS) leaves some pixel less than opaque,
  // which GetAlphaDeep does not count.
  virtual HRESULT GetAlphaBits(LONG* alphaBits) = 0;
  // How GetFacts' interlaced file is laid out: 0 not interlaced, 1 by rows in passes (PNG's
  // Adam7), 2 by scans that each refine the whole picture (a progressive JPEG).
  virtual HRESULT GetInterlacing(LONG* interlacing) = 0;
};

// On the exporter objects that answer IZUZavezExportMetadata, for every later Export until
// changed; nothing set, nothing written. E_NOTIMPL for a kind (or, for text, a keyword) the
// format cannot hold, E_INVALIDARG for a value too large for it or not valid there; a null
// pointer or a size of 0 clears.
struct IZUZavezExportMetadataEx : IUnknown {
  virtual HRESULT SetIptc(const BYTE* data, LONG size) = 0;
  // One more text entry after those added before. PNG holds any keyword PNG allows (1 to 79
  // Latin-1 characters); JPEG only "Comment" (any case), as a comment marker.
  virtual HRESULT AddText(BSTR keyword, BSTR text) = 0;
  virtual HRESULT ClearText() = 0;
  // PNG's colour chunks, in the units of the getters above; 0 (gamma), all eight 0, or -1
  // (intent) clears.
  virtual HRESULT SetGamma(LONG gamma) = 0;
  virtual HRESULT SetChromaticities(LONG whiteX, LONG whiteY, LONG redX, LONG redY, LONG greenX,
                                    LONG greenY, LONG blueX, LONG blueY) = 0;
  virtual HRESULT SetSrgbIntent(LONG intent) = 0;
};

// On importer objects whose files may hold CMYK samples (JPEG), between Create and Import.
struct IZUZavezImportColor : IUnknown {
  // Non-zero: CMYK and YCCK samples are converted to sRGB through the file's embedded CMYK
  // profile (perceptual intent) instead of the plain inversion Import does otherwise. S_OK when
  // they will be; S_FALSE, pixels as without the call, when the file has no four-component
  // samples or no profile Little CMS can use for them; E_FAIL once Import has begun.
  virtual HRESULT ConvertThroughProfile(LONG enable) = 0;
};

// --- Damage -------------------------------------------------------------
// What a decoder met (IZUZavezImportDamage::GetDamage).
enum tagVXT_DAMAGE : int32_t {
  VXT_DAMAGE_NONE = 0,
  VXT_DAMAGE_TRUNCATED = 1,  // the data ends before the picture does
  VXT_DAMAGE_DATA = 2,       // the data is damaged
  VXT_DAMAGE_RECOVERED = 3,  // a fault the decoder went past; every pixel is the file's own
};
static_assert(sizeof(tagVXT_DAMAGE) == 4);

// On importer objects, from Create on: before Import, what reading the header met; after it, what
// the whole read met, whatever Import returned. Import's results do not change: a JPEG cut short
// still imports with S_OK, its missing rows filled in by the decoder.
struct IZUZavezImportDamage : IUnknown {
  // S_FALSE with VXT_DAMAGE_NONE, -1 and null when nothing was met; else S_OK with the kind,
  // the first row (0 = top, as the picture is seen) that is not the file's own (-1 when the
  // kind is VXT_DAMAGE_RECOVERED), and the decoder's message as a BSTR the caller frees with
  // SysFreeString. Any pointer may be null.
  virtual HRESULT GetDamage(tagVXT_DAMAGE* kind, LONG* firstRow, BSTR* message) = 0;
};

// --- What a conversion keeps --------------------------------------------
// On every exporter object: what its format and writer can hold with the settings of the
// moment, so that a host can tell beforehand what an Export would lose or refuse.
struct IZUZavezExportLimits : IUnknown {
  // 1 when the file written keeps the buffer's alpha bytes, 0 when they are dropped.
  virtual HRESULT GetAlphaKept(LONG* alphaKept) = 0;
  // The largest width and height Export writes; beyond either it fails. Each is a limit alone:
  // a format whose header states the file's size in 32 bits (BMP) limits their product too.
  virtual HRESULT GetMaxSize(LONG* maxWidth, LONG* maxHeight) = 0;
};

// What an importer's frames are (IZUZavezImageFrames::GetFrameKind).
enum tagVXT_FRAME_KIND : int32_t {
  VXT_FRAMES_ANIMATION = 0,  // the frames of an animation (GIF, WebP)
  VXT_FRAMES_PAGES = 1,      // the pages of a document (TIFF)
};
static_assert(sizeof(tagVXT_FRAME_KIND) == 4);

// On the importer objects whose files can hold several frames or pages (GIF, WebP, TIFF).
// Import reads the first; the count says how many the file holds.
struct IZUZavezImageFrames : IUnknown {
  // The frames or pages found, 1 or more; a damaged file counts those before the damage.
  virtual HRESULT GetFrameCount(LONG* frameCount) = 0;
  // Whether they are an animation's frames or a document's pages; E_POINTER for null.
  virtual HRESULT GetFrameKind(tagVXT_FRAME_KIND* kind) = 0;
};

// --- Settings described by the exporter -----------------------------------
// For hosts that know no format by name: an exporter lists its settings, and a host reads and
// sets them by number, shows them by their names and writes its settings list from them.

inline constexpr IID IID_IZUZavezExportSettings =
    comrt::MakeGuid("B352245D-9389-4F0B-AE6C-D6706E50DFB5");

// The kind of value a described setting takes.
enum tagVXT_SETTING_KIND : int32_t {
  VXT_SETTING_NUMBER = 0,  // a whole number from the minimum to the maximum
  VXT_SETTING_SWITCH = 1,  // 0 (off) or 1 (on)
  VXT_SETTING_CHOICE = 2,  // one of the named values
};
static_assert(sizeof(tagVXT_SETTING_KIND) == 4);

// On every exporter object: its settings, numbered 0 to count - 1 in the order a host lists
// them. The values are those of the exporter's settings interfaces and pass through them, so
// the record (IPersistStream), the extra settings (IZUZavezExtraSettings) and their dirty flags
// change exactly as those interfaces' puts change them. Strings handed out are BSTRs the caller
// frees with SysFreeString. E_INVALIDARG for an index out of range, with every string handed
// out null; E_POINTER for a null out-pointer.
struct IZUZavezExportSettings : IUnknown {
  virtual HRESULT GetSettingCount(LONG* count) = 0;
  // The key (lower-case ASCII, unique among the exporter's settings: KEY in a host's
  // KEY=VALUE), a line of help, the kind, the least and greatest value (0 and 1 for a switch,
  // the least and greatest of its values for a choice), and the number of named values (0 for
  // a number or a switch).
  virtual HRESULT GetSettingInfo(LONG index, BSTR* key, BSTR* help, tagVXT_SETTING_KIND* kind,
                                 LONG* minimum, LONG* maximum, LONG* choiceCount) = 0;
  // Named value 0 .. choiceCount - 1 of a choice, in the order a host lists them: its name
  // (lower-case, unique within the setting) and its value. E_INVALIDARG for another number.
  virtual HRESULT GetSettingChoice(LONG index, LONG choice, BSTR* name, LONG* value) = 0;
  // The value a new exporter has, and the value it proposes to a host that converts pictures
  // for a person. They differ only where the default keeps the files that hosts wrote before
  // the setting existed (PNG's colour type: RGBA, automatic proposed). Such a setting is kept
  // among the extra settings, so a host applies the proposed value when its storage holds no
  // extra settings for the exporter, and a value once chosen and stored stays.
  virtual HRESULT GetSettingDefaults(LONG index, LONG* defaultValue, LONG* hostDefault) = 0;
  // The value in use, a switch's as 0 or 1. A loaded record may hold a number outside the
  // range (the exporter's record rules say which); it is answered as it is.
  virtual HRESULT GetSettingValue(LONG index, LONG* value) = 0;
  // Stores the value through the settings interface and answers what its put answers;
  // E_INVALIDARG, with nothing stored and no flag changed, for a value outside the range or,
  // for a choice, none of its values.
  virtual HRESULT SetSettingValue(LONG index, LONG value) = 0;
};
