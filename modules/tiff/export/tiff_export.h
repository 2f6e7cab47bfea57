// TIFF export: TiffExport keeps the writer's settings (compression, predictor, JPEG quality)
// and the metadata it is given, persists the settings in a 28-byte record led by its own class
// identifier, names TiffProp as its page, and writes the caller's buffer through WriteTiffFile.
#pragma once

#include "export/image_export.h"
#include "modules/tiff/codec/tiff_writer.h"
#include "vximgio/vximgio_tiff.h"

namespace vx {

// Every kind, each block at most 16 MiB.
inline constexpr MetadataCapacity kTiffMetadataCapacity{true, 16u << 20, 16u << 20, 16u << 20};

class TiffExport : public ImageExport<TiffExport, ITiffExportCtrl>, public ImageExportMetadata {
 public:
  static constexpr const CLSID* kClassId = &CLSID_TiffExport;
  static constexpr const CLSID* kMarker = &CLSID_TiffExport;
  static constexpr const CLSID* kPageId = &CLSID_TiffProp;
  static constexpr ULONG kRecordSize = 28;
  static constexpr const IID& kSettingsIid = IID_ITiffExportCtrl;

  TiffExport() : ImageExportMetadata(kTiffMetadataCapacity) {}

  void SetDefaults() { settings_ = TiffSettings{}; }
  // Compression, predictor and JPEG quality, 32 bits each. The record is read whole into a
  // copy, which replaces the settings only when every field holds a value its put method
  // takes as it is; any other record fails Load and changes nothing.
  void LoadFields(RecordReader& reader);
  void SaveFields(RecordWriter& writer);
  void WriteFile(const OLECHAR* fileName, LONG width, LONG height, const BYTE* data);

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
