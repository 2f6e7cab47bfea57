/*
 * Supplies the hooks through which the common export code loads, saves, lists and applies one
 * setting, the bit depth, and hands it to the BMP writer. Depths from a record and from
 * put_BitDepth both pass through TakeDepth, so a refused value leaves the last accepted one in
 * place.
 */
#include "export/bmp/bitmap_export.h"

#include "export/bmp/bitmap_writer.h"

namespace vx {

namespace {

// 16, 24 and 32 are taken; any other value leaves the depth as it is.
void TakeDepth(uint8_t& depth, uint8_t value) {
  if (value == 16 || value == 24 || value == 32) depth = value;
}

constexpr SettingChoice kDepthChoices[] = {{u"16", 16}, {u"24", 24}, {u"32", 32}};

// The default is read from a fresh Fields, as in SetDefaults, so the two cannot drift apart.
constexpr SettingDescription<BitmapExport> kSettings[] = {
    ChoiceSetting(u"depth", u"bits per pixel: 16 dithered, 24 without alpha, 32 with it",
                  kDepthChoices, BitmapExport::Fields{}.bitDepth,
                  Through<&BitmapExport::get_BitDepth, &BitmapExport::put_BitDepth>()),
};

}  // namespace

std::span<const SettingDescription<BitmapExport>> BitmapExport::DescribedSettings() {
  return kSettings;
}

void BitmapExport::SetDefaults() { fields_ = Fields{}; }

void BitmapExport::LoadFields(RecordReader& reader, Fields& fields) {
  TakeDepth(fields.bitDepth, reader.ReadU8());
}

// This byte and the 16-byte marker make up kRecordSize; LoadFields must read the same layout.
void BitmapExport::SaveFields(RecordWriter& writer) { writer.WriteU8(fields_.bitDepth); }

HRESULT BitmapExport::PersistFailure(HRESULT streamResult) {
  // Load and Save return this from their catch blocks, where a success code such as S_FALSE would
  // pass for a good record.
  return streamResult == S_FALSE || SUCCEEDED(streamResult) ? E_FAIL : streamResult;
}

void BitmapExport::WriteFile(const OLECHAR* fileName, LONG width, LONG height, const BYTE* data) {
  WriteBitmapFile(fileName, width, height, data, fields_.bitDepth, metadata().resolution);
}

HRESULT BitmapExport::get_BitDepth(BYTE* pVal) {
  if (pVal == nullptr) return E_POINTER;
  *pVal = fields_.bitDepth;
  return S_OK;
}

HRESULT BitmapExport::put_BitDepth(BYTE value) {
  TakeDepth(fields_.bitDepth, value);
  MarkDirty();
  return S_OK;
}

}  // namespace vx
