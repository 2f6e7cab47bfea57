// TargaExport: writes the image buffer as a true-colour Targa file, 16, 24 or 32 bits per
// pixel, plain or run-length coded. Its record is 21 bytes: the TargaExport marker, BitDepth
// (one byte), RLE (32-bit signed).
#pragma once

#include "export/export_settings.h"
#include "export/image_export.h"

namespace vx {

class TargaExport : public ImageExport<TargaExport, ITargaExportCtrl>,
                    public ExportSettings<TargaExport> {
 public:
  static constexpr const CLSID* kClassId = &CLSID_TargaExport;
  static constexpr const CLSID* kMarker = &CLSID_TargaExport;
  static constexpr const CLSID* kPageId = &CLSID_TargaProp;
  static constexpr ULONG kRecordSize = 21;
  static constexpr const IID& kSettingsIid = IID_ITargaExportCtrl;
  // The header's sides are 16 bits; alpha travels in 32-bit files alone.
  static constexpr LONG kMaxWidth = 65535;
  static constexpr LONG kMaxHeight = 65535;
  bool KeepsAlpha() const { return fields_.bitDepth == 32; }

  struct Fields {
    BYTE bitDepth = 32;
    LONG rle = 0;
  };

  Fields& LiveFields() { return fields_; }
  void SetDefaults();
  // The stored depth passes put_BitDepth's filter; RLE is taken as stored.
  static void LoadFields(RecordReader& reader, Fields& fields);
  void SaveFields(RecordWriter& writer);
  void WriteFile(const OLECHAR* fileName, LONG width, LONG height, const BYTE* data);
  // depth, rle.
  static std::span<const SettingDescription<TargaExport>> DescribedSettings();

  // ITargaExportCtrl. BitDepth takes 16, 24 or 32 and ignores anything else; RLE is stored
  // as given, non-zero meaning run-length coding. Every put marks the settings dirty.
  HRESULT get_BitDepth(BYTE* pVal) override;
  HRESULT put_BitDepth(BYTE value) override;
  HRESULT get_RLE(LONG* pVal) override;
  HRESULT put_RLE(LONG value) override;

 private:
  Fields fields_;
};

}  // namespace vx
