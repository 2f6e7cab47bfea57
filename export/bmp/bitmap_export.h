// BMP export: BitmapExport keeps the bit depth (16, 24 or 32), persists it in a 17-byte record
// and writes the caller's buffer as an uncompressed bottom-up BMP through WriteBitmapFile, with
// the resolution it is given in the pels-per-metre fields.
#pragma once

#include "export/export_settings.h"
#include "export/image_export.h"

namespace vx {

// The resolution alone: the 40-byte header written has no room for a profile.
inline constexpr MetadataCapacity kBitmapMetadataCapacity{true, 0, 0, 0};

class BitmapExport : public ImageExport<BitmapExport, IBitmapExportCtrl>,
                     public ImageExportMetadata,
                     public ExportSettings<BitmapExport> {
 public:
  static constexpr const CLSID* kClassId = &CLSID_BitmapExport;
  // BMP records carry the Targa exporter's identifier; hosts' stored settings depend on it.
  static constexpr const CLSID* kMarker = &CLSID_TargaExport;
  static constexpr const CLSID* kPageId = &CLSID_BitmapProp;
  static constexpr ULONG kRecordSize = 17;
  static constexpr const IID& kSettingsIid = IID_IBitmapExportCtrl;
  // A row of 32-bit pixels must count its bytes in 32 bits; the height is a signed 32-bit field.
  static constexpr LONG kMaxWidth = 0x7FFFFFFF / 4;
  static constexpr LONG kMaxHeight = 0x7FFFFFFF;
  bool KeepsAlpha() const { return fields_.bitDepth == 32; }

  struct Fields {
    uint8_t bitDepth = 32;
  };

  BitmapExport() : ImageExportMetadata(kBitmapMetadataCapacity) {}

  Fields& LiveFields() { return fields_; }
  void SetDefaults();
  // The stored depth passes put_BitDepth's filter, so an unknown value keeps the current one.
  static void LoadFields(RecordReader& reader, Fields& fields);
  void SaveFields(RecordWriter& writer);
  void WriteFile(const OLECHAR* fileName, LONG width, LONG height, const BYTE* data);
  // The stream's own failure code; a short transfer (S_FALSE) becomes E_FAIL.
  static HRESULT PersistFailure(HRESULT streamResult);
  // depth.
  static std::span<const SettingDescription<BitmapExport>> DescribedSettings();

  // IBitmapExportCtrl
  HRESULT get_BitDepth(BYTE* pVal) override;
  HRESULT put_BitDepth(BYTE value) override;  // 16, 24 or 32; anything else is ignored

 private:
  Fields fields_;
};

}  // namespace vx
