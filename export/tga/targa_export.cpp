/*
 * Keeps the Targa exporter's bit depth and run-length flag and hands them with the picture to
 * WriteTargaFile. The property methods, the described settings and the stored record all work on
 * these two values.
 */
#include "export/tga/targa_export.h"

#include "export/tga/targa_writer.h"

namespace vx {

namespace {

// 16, 24 and 32 are taken; any other value leaves the depth as it is.
void TakeDepth(BYTE& depth, BYTE value) {
  if (value == 16 || value == 24 || value == 32) depth = value;
}

constexpr SettingChoice kDepthChoices[] = {{u"16", 16}, {u"24", 24}, {u"32", 32}};

// Defaults are read from a fresh Fields, the same source SetDefaults uses, so the two cannot drift
// apart.
constexpr SettingDescription<TargaExport> kSettings[] = {
    ChoiceSetting(u"depth", u"bits per pixel: 16 dithered, 24 without alpha, 32 with it",
                  kDepthChoices, TargaExport::Fields{}.bitDepth,
                  Through<&TargaExport::get_BitDepth, &TargaExport::put_BitDepth>()),
    SwitchSetting(u"rle", u"run-length coding", TargaExport::Fields{}.rle,
                  Through<&TargaExport::get_RLE, &TargaExport::put_RLE>()),
};

}  // namespace

std::span<const SettingDescription<TargaExport>> TargaExport::DescribedSettings() {
  return kSettings;
}

void TargaExport::SetDefaults() { fields_ = Fields{}; }

// Must read in the order SaveFields writes: one depth byte, then a 32-bit flag. A depth other than
// 16, 24 or 32 is still consumed, so the flag is read from its right place.
void TargaExport::LoadFields(RecordReader& reader, Fields& fields) {
  TakeDepth(fields.bitDepth, reader.ReadU8());
  fields.rle = reader.ReadI32();
}

void TargaExport::SaveFields(RecordWriter& writer) {
  BYTE depth = 0;
  LONG rle = 0;
  get_BitDepth(&depth);
  get_RLE(&rle);
  writer.WriteU8(depth);
  writer.WriteI32(rle);
}

HRESULT TargaExport::get_BitDepth(BYTE* pVal) {
  if (pVal == nullptr) return E_POINTER;
  *pVal = fields_.bitDepth;
  return S_OK;
}

HRESULT TargaExport::put_BitDepth(BYTE value) {
  TakeDepth(fields_.bitDepth, value);
  MarkDirty();
  return S_OK;
}

HRESULT TargaExport::get_RLE(LONG* pVal) {
  if (pVal == nullptr) return E_POINTER;
  *pVal = fields_.rle;
  return S_OK;
}

HRESULT TargaExport::put_RLE(LONG value) {
  // Stored as given, so get_RLE returns the same number; WriteFile treats any non-zero value as
  // on.
  fields_.rle = value;
  MarkDirty();
  return S_OK;
}

void TargaExport::WriteFile(const OLECHAR* fileName, LONG width, LONG height, const BYTE* data) {
  WriteTargaFile(fileName, width, height, data, fields_.bitDepth, fields_.rle != 0);
}

}  // namespace vx
