/*
 * Keeps the WebP settings in range on both ways in, the put methods and a stored record, by
 * sharing one set of limiting functions, and passes them with the caller's pixels to
 * WriteWebpFile. The table of described settings goes through the public get and put methods, so a
 * change made that way is limited and marks the object dirty as well.
 */
#include "webgif/export/webp_export.h"

#include <algorithm>

namespace vx {

namespace {

HRESULT Get(int32_t field, LONG* pVal) {
  if (pVal == nullptr) return E_POINTER;
  *pVal = field;
  return S_OK;
}

// The limits of the put methods, which a stored record passes too.
int32_t LimitedQuality(LONG value) { return std::clamp<LONG>(value, 0, 100); }
int32_t LimitedLossless(LONG value) { return value != 0 ? 1 : 0; }
// A value out of range is moved to the nearest limit and not refused: 9 becomes 6, -1 becomes 0.
int32_t LimitedMethod(LONG value) { return std::clamp<LONG>(value, 0, 6); }

constexpr WebpSettings kDefaults{};
constexpr SettingDescription<WebpExport> kSettings[] = {
    NumberSetting(u"quality", u"quality of a lossy file; without loss, the effort spent on size", 0,
                  100, kDefaults.quality,
                  Through<&WebpExport::get_Quality, &WebpExport::put_Quality>()),
    SwitchSetting(u"lossless", u"every pixel kept exactly", kDefaults.lossless,
                  Through<&WebpExport::get_Lossless, &WebpExport::put_Lossless>()),
    NumberSetting(u"method", u"compression method, 0 the fastest, 6 the smallest file", 0, 6,
                  kDefaults.method, Through<&WebpExport::get_Method, &WebpExport::put_Method>()),
};

}  // namespace

std::span<const SettingDescription<WebpExport>> WebpExport::DescribedSettings() {
  return kSettings;
}

// Fills the record it is given, not settings_, and marks nothing dirty. The reads must keep the
// order of the writes in SaveFields.
void WebpExport::LoadFields(RecordReader& reader, Fields& settings) {
  settings.quality = LimitedQuality(reader.ReadI32());
  settings.lossless = LimitedLossless(reader.ReadI32());
  settings.method = LimitedMethod(reader.ReadI32());
}

// Three values of 4 bytes, with the 16 of the leading class identifier, make up the 28 of
// kRecordSize; another field would change that size.
void WebpExport::SaveFields(RecordWriter& writer) {
  writer.WriteI32(settings_.quality);
  writer.WriteI32(settings_.lossless);
  writer.WriteI32(settings_.method);
}

// The metadata pointer is never null here; metadata without chunks still takes the streaming path.
void WebpExport::WriteFile(const OLECHAR* fileName, LONG width, LONG height, const BYTE* data) {
  WriteWebpFile(fileName, width, height, data, settings_, &metadata());
}

HRESULT WebpExport::get_Quality(LONG* pVal) { return Get(settings_.quality, pVal); }
HRESULT WebpExport::get_Lossless(LONG* pVal) { return Get(settings_.lossless, pVal); }
HRESULT WebpExport::get_Method(LONG* pVal) { return Get(settings_.method, pVal); }

HRESULT WebpExport::put_Quality(LONG value) {
  settings_.quality = LimitedQuality(value);
  MarkDirty();
  return S_OK;
}

HRESULT WebpExport::put_Lossless(LONG value) {
  settings_.lossless = LimitedLossless(value);
  MarkDirty();
  return S_OK;
}

HRESULT WebpExport::put_Method(LONG value) {
  settings_.method = LimitedMethod(value);
  MarkDirty();
  return S_OK;
}

}  // namespace vx
