/*
 * Keeps one set of TIFF settings that the get and put methods, the saved record and the table of
 * named settings all work on, and passes it with the metadata to the writer. The table's entries
 * go through the same get and put methods, so a named setting is limited just as a direct call is.
 * The put methods adjust or ignore a bad value, while loading a record rejects it.
 */
#include "tiff/export/tiff_export.h"

#include <algorithm>

#include "core/errors.h"

namespace vx {

namespace {

HRESULT Get(int32_t field, LONG* pVal) {
  if (pVal == nullptr) return E_POINTER;
  *pVal = field;
  return S_OK;
}

constexpr TiffSettings kDefaults{};
// Each value here must also pass IsWritableCompression, or put_Compression would drop the choice
// and still return S_OK.
constexpr SettingChoice kCompressionChoices[] = {{u"none", VXT_TIFF_NONE},
                                                 {u"lzw", VXT_TIFF_LZW},
                                                 {u"deflate", VXT_TIFF_DEFLATE},
                                                 {u"packbits", VXT_TIFF_PACKBITS},
                                                 {u"jpeg", VXT_TIFF_JPEG}};

constexpr SettingDescription<TiffExport> kSettings[] = {
    ChoiceSetting(u"compression", u"compression of the strips", kCompressionChoices,
                  kDefaults.compression,
                  Through<&TiffExport::get_Compression, &TiffExport::put_Compression>()),
    SwitchSetting(u"predictor", u"horizontal predictor before LZW or Deflate", kDefaults.predictor,
                  Through<&TiffExport::get_Predictor, &TiffExport::put_Predictor>()),
    NumberSetting(u"quality", u"quality of JPEG compression", 0, 100, kDefaults.jpegQuality,
                  Through<&TiffExport::get_JpegQuality, &TiffExport::put_JpegQuality>()),
};

}  // namespace

std::span<const SettingDescription<TiffExport>> TiffExport::DescribedSettings() {
  return kSettings;
}

// The read order must match SaveFields. Three 4-byte values after the 16-byte class identifier
// make the 28 bytes of kRecordSize.
void TiffExport::LoadFields(RecordReader& reader, Fields& fields) {
  fields.compression = reader.ReadI32();
  fields.predictor = reader.ReadI32();
  fields.jpegQuality = reader.ReadI32();
  // Stricter than the put methods: a stored predictor of 2 throws here, where put_Predictor would
  // turn it into 1.
  if (!IsWritableCompression(fields.compression) ||
      (fields.predictor != 0 && fields.predictor != 1) || fields.jpegQuality < 0 ||
      fields.jpegQuality > 100) {
    throw ERR_BAD_FORMAT;
  }
}

void TiffExport::SaveFields(RecordWriter& writer) {
  writer.WriteI32(settings_.compression);
  writer.WriteI32(settings_.predictor);
  writer.WriteI32(settings_.jpegQuality);
}

void TiffExport::WriteFile(const OLECHAR* fileName, LONG width, LONG height, const BYTE* data) {
  WriteTiffFile(fileName, width, height, data, settings_, &metadata());
}

HRESULT TiffExport::get_Compression(LONG* pVal) { return Get(settings_.compression, pVal); }
HRESULT TiffExport::get_Predictor(LONG* pVal) { return Get(settings_.predictor, pVal); }
HRESULT TiffExport::get_JpegQuality(LONG* pVal) { return Get(settings_.jpegQuality, pVal); }

HRESULT TiffExport::put_Compression(LONG value) {
  if (IsWritableCompression(value)) settings_.compression = value;
  MarkDirty();
  return S_OK;
}

HRESULT TiffExport::put_Predictor(LONG value) {
  settings_.predictor = value != 0 ? 1 : 0;
  MarkDirty();
  return S_OK;
}

HRESULT TiffExport::put_JpegQuality(LONG value) {
  // 150 is stored as 100 and -5 as 0, which keeps the value inside the range WriteTiffFile
  // accepts.
  settings_.jpegQuality = std::clamp<LONG>(value, 0, 100);
  MarkDirty();
  return S_OK;
}

}  // namespace vx
