// TIFF export: TiffExport keeps the writer's settings (compression, predictor, JPEG quality)
// and the metadata it is given, persists the settings in a 28-byte record led by its own class
// identifier, names TiffProp as its page, and writes the caller's buffer through WriteTiffFile.
#pragma once

#include "export/export_settings.h"
#include "export/image_export.h"
#include "tiff/codec/tiff_writer.h"
#include "vximgio/vximgio_tiff.h"

namespace vx {

// The resolution, the profile, EXIF, XMP and IPTC, each block at most 16 MiB.
inline constexpr MetadataCapacity kTiffMetadataCapacity{true, 16u << 20, 16u << 20, 16u << 20,
                                                        16u << 20};

class TiffExport : public ImageExport<TiffExport, ITiffExportCtrl>,
                   public ImageExportMetadata,
                   public ExportSettings<TiffExport> {
 public:
  static constexpr const CLSID* kClassId = &CLSID_TiffExport;
  static constexpr const CLSID* kMarker = &CLSID_TiffExport;
  static constexpr const CLSID* kPageId = &CLSID_TiffProp;
  static constexpr ULONG kRecordSize = 28;
  static constexpr const IID& kSettingsIid = IID_ITiffExportCtrl;

  // The classic file's 32-bit offsets bound the strips' rows; past 4 GiB the writer goes to
  // BigTIFF, whose sides are 32-bit fields.
  static constexpr LONG kMaxWidth = 0x7FFFFFFF / 4;
  static constexpr LONG kMaxHeight = 0x7FFFFFFF;
  // JPEG compression holds no alpha; the others write it as unassociated alpha.
  bool KeepsAlpha() const { return settings_.compression != COMPRESSION_JPEG; }

  using Fields = TiffSettings;

  TiffExport() : ImageExportMetadata(kTiffMetadataCapacity) {}

  Fields& LiveFields() { return settings_; }
  void SetDefaults() { settings_ = TiffSettings{}; }
  // Compression, predictor and JPEG quality, 32 bits each, read into fields (a copy the base
  // keeps only when the whole record is good); a field holding a value its put method would not
  // take as it is fails the record.
  static void LoadFields(RecordReader& reader, Fields& fields);
  void SaveFields(RecordWriter& writer);
  void WriteFile(const OLECHAR* fileName, LONG width, LONG height, const BYTE* data);
  // compression, predictor, quality (JPEG compression's).
  static std::span<const SettingDescription<TiffExport>> DescribedSettings();

  // ITiffExportCtrl
  HRESULT get_Compression(LONG* pVal) override;
  HRESULT put_Compression(LONG value) override;  // other than the five: ignored
  HRESULT get_Predictor(LONG* pVal) override;
  HRESULT put_Predictor(LONG value) override;  // non-zero stored as 1
  HRESULT get_JpegQuality(LONG* pVal) override;
  HRESULT put_JpegQuality(LONG value) override;  // limited to 0..100

 private:
  TiffSettings settings_;
};

}  // namespace vx
