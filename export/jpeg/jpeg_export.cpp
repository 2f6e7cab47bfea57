/*
 * Keeps the JPEG exporter's settings in one JpegEncoderParams and moves them between the settings
 * record, the property methods, the described-settings table and the writer. The put methods bring
 * values into range before storing them and mark the object dirty, whereas LoadFields stores what
 * it reads apart from the clamp on quality. The getters therefore have to cope with loaded values
 * that no put method would have stored. WriteFile hands the settings over together with the
 * metadata held by the object.
 */
#include "export/jpeg/jpeg_export.h"

#include <algorithm>

namespace vx {

namespace {

// Reads one optional field: a failed or short read keeps the current value.
template <class T, class ReadFn>
void ReadField(T& field, ReadFn read) {
  try {
    // When read() throws, control leaves before the assignment, so the field still holds what the
    // caller put there. Only HRESULT exceptions are absorbed.
    field = static_cast<T>(read());
  } catch (HRESULT) {
  }
}

// A loaded flag byte may be something other than 0 or 1: a stored 5 is reported as 1, while the
// byte itself stays 5 and is saved as 5.
HRESULT GetFlag(uint8_t flag, LONG* pVal) {
  if (pVal == nullptr) return E_POINTER;
  *pVal = flag != 0 ? 1 : 0;
  return S_OK;
}

// Source of the defaults shown in kSettings, such as quality 75. SetDefaults builds from the same
// member initialisers, so the two agree.
constexpr JpegEncoderParams kDefaults{};
constexpr SettingChoice kDctChoices[] = {
    {u"islow", VXT_DCT_ISLOW}, {u"ifast", VXT_DCT_IFAST}, {u"float", VXT_DCT_FLOAT}};

// A stored method the exporter does not know is answered as the accurate integer DCT, which
// Export uses for it.
HRESULT GetDctInUse(JpegExport& e, LONG* value) {
  tagVXT_JPEG_DCT method = VXT_DCT_ISLOW;
  // The result is ignored on purpose: for an unknown stored method get_DCTMethod returns E_FAIL
  // but has already written VXT_DCT_ISLOW, which is the answer wanted here.
  e.get_DCTMethod(&method);
  *value = method;
  return S_OK;
}

// Reads and writes go through the property methods, so a value set by name gets the same clamping
// and dirty marking as one set through the interface. Only reading dct differs, because
// get_DCTMethod would fail on an unknown stored value.
constexpr SettingDescription<JpegExport> kSettings[] = {
    NumberSetting(u"quality", u"compression quality: higher keeps more detail in a larger file", 0,
                  100, kDefaults.quality,
                  Through<&JpegExport::get_Quality, &JpegExport::put_Quality>()),
    ChoiceSetting(
        u"dct", u"DCT method: accurate integer, fast integer or floating-point", kDctChoices,
        kDefaults.dctMethod,
        SettingAccess<JpegExport>{
            &GetDctInUse, Through<&JpegExport::get_DCTMethod, &JpegExport::put_DCTMethod>().put}),
    NumberSetting(u"smoothing", u"smoothing of the picture before compression", 0, 100,
                  kDefaults.smoothingFactor,
                  Through<&JpegExport::get_SmoothingFactor, &JpegExport::put_SmoothingFactor>()),
    SwitchSetting(u"baseline", u"baseline-compatible quantisation tables", kDefaults.baseline,
                  Through<&JpegExport::get_Baseline, &JpegExport::put_Baseline>()),
    SwitchSetting(u"grayscale", u"one grey channel instead of colour", kDefaults.grayscale,
                  Through<&JpegExport::get_Grayscale, &JpegExport::put_Grayscale>()),
    SwitchSetting(u"progressive", u"progressive scans", kDefaults.progressive,
                  Through<&JpegExport::get_Progressive, &JpegExport::put_Progressive>()),
    SwitchSetting(u"optimize", u"optimised Huffman tables", kDefaults.optimize,
                  Through<&JpegExport::get_Optimize, &JpegExport::put_Optimize>()),
};

}  // namespace

std::span<const SettingDescription<JpegExport>> JpegExport::DescribedSettings() {
  return kSettings;
}

// The reads must follow the order and widths of SaveFields, since nothing in the record identifies
// a field. Quality is read outside ReadField, so a failure there passes to the caller before any
// field has changed.
void JpegExport::LoadFields(RecordReader& reader, Fields& settings) {
  settings.quality = std::clamp(reader.ReadI32(), 0, 100);
  ReadField(settings.baseline, [&] { return reader.ReadU8(); });
  // The number is cast without a check, so a record holding 7 keeps 7 and SaveFields writes 7 back
  // until put_DCTMethod replaces it.
  ReadField(settings.dctMethod, [&] { return reader.ReadI32(); });
  ReadField(settings.grayscale, [&] { return reader.ReadU8(); });
  ReadField(settings.optimize, [&] { return reader.ReadU8(); });
  ReadField(settings.progressive, [&] { return reader.ReadU8(); });
  ReadField(settings.smoothingFactor, [&] { return reader.ReadI32(); });
}

void JpegExport::SaveFields(RecordWriter& writer) {
  writer.WriteI32(settings_.quality);
  writer.WriteU8(settings_.baseline);
  writer.WriteI32(settings_.dctMethod);
  writer.WriteU8(settings_.grayscale);
  writer.WriteU8(settings_.optimize);
  writer.WriteU8(settings_.progressive);
  writer.WriteI32(settings_.smoothingFactor);
}

void JpegExport::WriteFile(const OLECHAR* fileName, LONG width, LONG height, const BYTE* data) {
  // Width and height travel as arguments because WriteJpegFile sets them in its own copy of the
  // settings; settings_ is not changed by an export.
  WriteJpegFile(fileName, width, height, data, settings_, &metadata());
}

HRESULT JpegExport::get_Quality(BYTE* pVal) {
  if (pVal == nullptr) return E_POINTER;
  *pVal = static_cast<BYTE>(settings_.quality);
  return S_OK;
}

HRESULT JpegExport::put_Quality(BYTE value) {
  // BYTE is unsigned, so only the upper end needs limiting: 200 is stored as 100.
  settings_.quality = std::min<int32_t>(value, 100);
  MarkDirty();
  return S_OK;
}

HRESULT JpegExport::get_DCTMethod(tagVXT_JPEG_DCT* pVal) {
  if (pVal == nullptr) return E_POINTER;
  switch (settings_.dctMethod) {
    case JPEG_DCT_ISLOW:
    case JPEG_DCT_IFAST:
    case JPEG_DCT_FLOAT:
      *pVal = static_cast<tagVXT_JPEG_DCT>(settings_.dctMethod);
      return S_OK;
    default:
      *pVal = VXT_DCT_ISLOW;
      return E_FAIL;
  }
}

HRESULT JpegExport::put_DCTMethod(tagVXT_JPEG_DCT value) {
  // An unknown value is accepted and stored as JPEG_DCT_ISLOW, so an unknown method can come only
  // from a loaded record.
  settings_.dctMethod = value == VXT_DCT_IFAST   ? JPEG_DCT_IFAST
                        : value == VXT_DCT_FLOAT ? JPEG_DCT_FLOAT
                                                 : JPEG_DCT_ISLOW;
  MarkDirty();
  return S_OK;
}

HRESULT JpegExport::get_SmoothingFactor(LONG* pVal) {
  if (pVal == nullptr) return E_POINTER;
  *pVal = settings_.smoothingFactor;
  return S_OK;
}

HRESULT JpegExport::put_SmoothingFactor(LONG value) {
  // Out-of-range values are accepted and moved to the nearest end: -5 becomes 0 and 250 becomes
  // 100.
  settings_.smoothingFactor = std::clamp<LONG>(value, 0, 100);
  MarkDirty();
  return S_OK;
}

HRESULT JpegExport::get_Baseline(LONG* pVal) { return GetFlag(settings_.baseline, pVal); }
HRESULT JpegExport::get_Grayscale(LONG* pVal) { return GetFlag(settings_.grayscale, pVal); }
HRESULT JpegExport::get_Progressive(LONG* pVal) { return GetFlag(settings_.progressive, pVal); }
HRESULT JpegExport::get_Optimize(LONG* pVal) { return GetFlag(settings_.optimize, pVal); }

HRESULT JpegExport::put_Baseline(LONG value) {
  // Compared with zero rather than cast, because a cast to uint8_t would turn 256 into 0 and lose
  // the flag.
  settings_.baseline = value != 0 ? 1 : 0;
  MarkDirty();
  return S_OK;
}

HRESULT JpegExport::put_Grayscale(LONG value) {
  settings_.grayscale = value != 0 ? 1 : 0;
  MarkDirty();
  return S_OK;
}

HRESULT JpegExport::put_Progressive(LONG value) {
  settings_.progressive = value != 0 ? 1 : 0;
  MarkDirty();
  return S_OK;
}

HRESULT JpegExport::put_Optimize(LONG value) {
  settings_.optimize = value != 0 ? 1 : 0;
  MarkDirty();
  return S_OK;
}

}  // namespace vx
