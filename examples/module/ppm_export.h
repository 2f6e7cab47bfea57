// PPM export: PpmExport keeps one setting, plain or raw samples, persists it in a 20-byte
// record led by its own class identifier, names PpmProp as its page, and writes the caller's
// buffer through WritePpmFile.
#pragma once

#include "export/export_settings.h"
#include "export/image_export.h"
#include "vximgio/vximgio_ppm.h"

namespace vx {

struct PpmSettings {
  int32_t plain = 0;
};

class PpmExport : public ImageExport<PpmExport, IPpmExportCtrl>, public ExportSettings<PpmExport> {
 public:
  static constexpr const CLSID* kClassId = &CLSID_PpmExport;
  static constexpr const CLSID* kMarker = &CLSID_PpmExport;
  static constexpr const CLSID* kPageId = &CLSID_PpmProp;
  static constexpr ULONG kRecordSize = 20;
  static constexpr const IID& kSettingsIid = IID_IPpmExportCtrl;

  // The header's sides are decimal text; the buffer's rows bound them.
  static constexpr LONG kMaxWidth = 0x7FFFFFFF / 4;
  static constexpr LONG kMaxHeight = 0x7FFFFFFF;
  bool KeepsAlpha() const { return false; }

  using Fields = PpmSettings;

  Fields& LiveFields() { return settings_; }
  void SetDefaults() { settings_ = PpmSettings{}; }
  // The switch as 32 bits; any value but 0 and 1 fails the record.
  static void LoadFields(RecordReader& reader, Fields& fields);
  void SaveFields(RecordWriter& writer);
  void WriteFile(const OLECHAR* fileName, LONG width, LONG height, const BYTE* data);
  // plain, for vximgio's --set and settings lists.
  static std::span<const SettingDescription<PpmExport>> DescribedSettings();

  // IPpmExportCtrl
  HRESULT get_Plain(LONG* pVal) override;
  HRESULT put_Plain(LONG value) override;  // non-zero stored as 1

 private:
  PpmSettings settings_;
};

}  // namespace vx
