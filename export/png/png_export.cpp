/*
 * Holds the PNG exporter's settings in two groups that are stored and tracked separately.
 * Compression level and interlacing live in params_, go through the main settings record and use
 * MarkDirty; colour type and row filter live in choices_, go through an extra record headed by a
 * GUID and use extraDirty_. WriteFile passes both groups to the writer along with the metadata.
 * SetSourceFacts adds a fact about the input picture that belongs to neither record.
 */
#include "export/png/png_export.h"

#include <algorithm>

namespace vx {

namespace {

// The public values and the writer's choices are numbered alike.
static_assert(static_cast<int>(PngColorChoice::Auto) == VXT_PNG_COLOR_AUTO);
// The property methods and the extra record cast straight between the two enumerations, so
// renumbering either one would silently change the meaning of calls and of stored settings.
static_assert(static_cast<int>(PngColorChoice::Gray) == VXT_PNG_COLOR_GRAY);
static_assert(static_cast<int>(PngColorChoice::GrayAlpha) == VXT_PNG_COLOR_GRAY_ALPHA);
static_assert(static_cast<int>(PngColorChoice::Rgb) == VXT_PNG_COLOR_RGB);
static_assert(static_cast<int>(PngColorChoice::Rgba) == VXT_PNG_COLOR_RGBA);
static_assert(static_cast<int>(PngColorChoice::Palette) == VXT_PNG_COLOR_PALETTE);
static_assert(static_cast<int>(PngRowFilter::Adaptive) == VXT_PNG_FILTER_ADAPTIVE);
static_assert(static_cast<int>(PngRowFilter::Paeth) == VXT_PNG_FILTER_PAETH);

// A range test is enough only while the colour values run without gaps from AUTO to PALETTE; a
// value added after PALETTE needs a new upper bound here.
bool KnownColor(int32_t v) { return v >= VXT_PNG_COLOR_AUTO && v <= VXT_PNG_COLOR_PALETTE; }
bool KnownFilter(int32_t v) { return v >= VXT_PNG_FILTER_ADAPTIVE && v <= VXT_PNG_FILTER_PAETH; }

constexpr PngWriteChoices kDefaultChoices{};
constexpr SettingChoice kColorChoices[] = {{u"auto", VXT_PNG_COLOR_AUTO},
                                           {u"gray", VXT_PNG_COLOR_GRAY},
                                           {u"gray+alpha", VXT_PNG_COLOR_GRAY_ALPHA},
                                           {u"rgb", VXT_PNG_COLOR_RGB},
                                           {u"rgba", VXT_PNG_COLOR_RGBA},
                                           {u"palette", VXT_PNG_COLOR_PALETTE}};
constexpr SettingChoice kFilterChoices[] = {
    {u"adaptive", VXT_PNG_FILTER_ADAPTIVE}, {u"none", VXT_PNG_FILTER_NONE},
    {u"sub", VXT_PNG_FILTER_SUB},           {u"up", VXT_PNG_FILTER_UP},
    {u"average", VXT_PNG_FILTER_AVERAGE},   {u"paeth", VXT_PNG_FILTER_PAETH}};

// The level default of 6 and the interlacing default of 0 are written out here, so they must be
// kept in step with SetDefaults. The other two come from kDefaultChoices, the same initialisers
// SetDefaults uses.
constexpr SettingDescription<PngExport> kSettings[] = {
    NumberSetting(u"level", u"deflate compression level", 0, 9, 6,
                  Through<&PngExport::get_CompressionLevel, &PngExport::put_CompressionLevel>()),
    SwitchSetting(u"interlaced", u"Adam7 interlacing", 0,
                  Through<&PngExport::get_Interlaced, &PngExport::put_Interlaced>()),
    ChoiceSetting(u"colortype",
                  u"colour type: auto is the least that holds every pixel, a palette for a "
                  u"palette input",
                  kColorChoices, static_cast<LONG>(kDefaultChoices.color),
                  Through<&PngExport::get_ColorType, &PngExport::put_ColorType>(),
                  VXT_PNG_COLOR_AUTO),
    ChoiceSetting(u"filter", u"row filter: adaptive is libpng's choice for each row",
                  kFilterChoices, static_cast<LONG>(kDefaultChoices.filter),
                  Through<&PngExport::get_Filter, &PngExport::put_Filter>()),
};

}  // namespace

std::span<const SettingDescription<PngExport>> PngExport::DescribedSettings() { return kSettings; }

// Resetting choices_ also resets sourcePalette, so SetSourceFacts has to be called after this for
// its answer to count.
void PngExport::SetDefaults() {
  params_ = PngImageParams{};
  params_.colorType = PNG_COLOR_TYPE_RGB_ALPHA;
  params_.bitDepth = 8;
  params_.compressionLevel = 6;
  choices_ = PngWriteChoices{};
}

// Both numbers are kept as read, without the limits the put methods apply. The order must match
// SaveFields.
void PngExport::LoadFields(RecordReader& reader, Fields& params) {
  params.compressionLevel = reader.ReadI32();
  params.interlaceType = reader.ReadI32();
}

void PngExport::SaveFields(RecordWriter& writer) {
  writer.WriteI32(params_.compressionLevel);
  writer.WriteI32(params_.interlaceType);
}

void PngExport::WriteFile(const OLECHAR* fileName, LONG width, LONG height, const BYTE* data) {
  WritePngFile(fileName, width, height, data, params_, &metadata(), choices_);
}

// Each static_cast selects the base class subobject for that interface, whose address can differ
// from that of the object; returning plain this as void* would give callers the wrong method
// table. No reference is added here, and an unknown identifier gives null.
void* PngExport::FindMoreInterface(REFIID riid) {
  if (riid == IID_IPngExportCtrl2) return static_cast<IPngExportCtrl2*>(this);
  if (riid == IID_IZUZavezExtraSettings) return static_cast<IZUZavezExtraSettings*>(this);
  if (riid == IID_IZUZavezExportSource) return static_cast<IZUZavezExportSource*>(this);
  return nullptr;
}

HRESULT PngExport::get_CompressionLevel(LONG* pVal) {
  if (pVal == nullptr) return E_POINTER;
  *pVal = params_.compressionLevel;
  return S_OK;
}

HRESULT PngExport::put_CompressionLevel(LONG value) {
  // Out-of-range levels are accepted and moved to the nearest end: 12 becomes 9 and -1 becomes 0.
  params_.compressionLevel = std::clamp<LONG>(value, 0, 9);
  MarkDirty();
  return S_OK;
}

HRESULT PngExport::get_Interlaced(LONG* pVal) {
  if (pVal == nullptr) return E_POINTER;
  *pVal = params_.interlaceType != 0 ? 1 : 0;
  return S_OK;
}

HRESULT PngExport::put_Interlaced(LONG value) {
  params_.interlaceType = value != 0 ? 1 : 0;
  MarkDirty();
  return S_OK;
}

HRESULT PngExport::get_ColorType(tagVXT_PNG_COLOR* pVal) {
  if (pVal == nullptr) return E_POINTER;
  *pVal = static_cast<tagVXT_PNG_COLOR>(choices_.color);
  return S_OK;
}

HRESULT PngExport::put_ColorType(tagVXT_PNG_COLOR value) {
  // Unlike the level, an unknown colour type is refused rather than adjusted, and both the old
  // choice and the dirty flag stay as they were.
  if (!KnownColor(value)) return E_INVALIDARG;
  choices_.color = static_cast<PngColorChoice>(value);
  // The main record does not contain this choice, so it is the extra record's flag that is raised
  // and MarkDirty is not called.
  extraDirty_.exchange(1);
  return S_OK;
}

HRESULT PngExport::get_Filter(tagVXT_PNG_FILTER* pVal) {
  if (pVal == nullptr) return E_POINTER;
  *pVal = static_cast<tagVXT_PNG_FILTER>(choices_.filter);
  return S_OK;
}

HRESULT PngExport::put_Filter(tagVXT_PNG_FILTER value) {
  if (!KnownFilter(value)) return E_INVALIDARG;
  choices_.filter = static_cast<PngRowFilter>(value);
  extraDirty_.exchange(1);
  return S_OK;
}

HRESULT PngExport::GetExtraSettingsId(GUID* id) {
  if (id == nullptr) return E_POINTER;
  *id = IID_IPngExportCtrl2;
  return S_OK;
}

// S_FALSE is also a success code, so callers must compare with S_OK; SUCCEEDED would be true in
// both cases.
HRESULT PngExport::IsExtraSettingsDirty() { return extraDirty_.load() != 0 ? S_OK : S_FALSE; }

// Both numbers are read into locals and checked before either is stored, so a short stream, a
// foreign GUID or an unknown value leaves the choices and the dirty flag untouched. For example, a
// valid colour followed by an unknown filter changes neither.
HRESULT PngExport::LoadExtraSettings(IStream* stream) {
  if (stream == nullptr) return E_POINTER;
  try {
    RecordReader reader(stream);
    if (reader.ReadGuid() != IID_IPngExportCtrl2) return E_FAIL;
    const int32_t color = reader.ReadI32();
    const int32_t filter = reader.ReadI32();
    // Unlike the record's level, nothing out of range is kept: the writer has no file for it.
    if (!KnownColor(color) || !KnownFilter(filter)) return E_FAIL;
    // The two members are assigned one by one so that sourcePalette, which is not in the record,
    // survives a load.
    choices_.color = static_cast<PngColorChoice>(color);
    choices_.filter = static_cast<PngRowFilter>(filter);
  } catch (...) {
    return E_FAIL;
  }
  extraDirty_.exchange(0);
  return S_OK;
}

// Writes GUID, colour, filter, the order LoadExtraSettings expects. The catch-all keeps exceptions
// from crossing the COM boundary, where callers expect an HRESULT.
HRESULT PngExport::SaveExtraSettings(IStream* stream, BOOL clearDirty) {
  if (stream == nullptr) return E_POINTER;
  try {
    RecordWriter writer(stream);
    writer.WriteGuid(IID_IPngExportCtrl2);
    writer.WriteI32(static_cast<int32_t>(choices_.color));
    writer.WriteI32(static_cast<int32_t>(choices_.filter));
  } catch (...) {
    return E_FAIL;
  }
  // Reached only after every write has succeeded, so a failed save leaves the settings marked as
  // unsaved. A caller saving a copy passes FALSE to keep the flag.
  if (clearDirty) extraDirty_.exchange(0);
  return S_OK;
}

HRESULT PngExport::GetExtraSettingsSizeMax(ULARGE_INTEGER* size) {
  if (size == nullptr) return E_POINTER;
  size->QuadPart = kExtraRecordSize;
  return S_OK;
}

// Records whether the input uses a palette; the other two arguments are ignored. No dirty flag is
// raised, because this describes the picture and is not saved. A type outside the known range
// leaves the earlier answer in place.
HRESULT PngExport::SetSourceFacts(LONG, tagVXT_COLOR_TYPE colorType, LONG) {
  if (colorType < VXT_COLOR_GRAY || colorType > VXT_COLOR_YCCK) return E_INVALIDARG;
  choices_.sourcePalette = colorType == VXT_COLOR_PALETTE;
  return S_OK;
}

}  // namespace vx
