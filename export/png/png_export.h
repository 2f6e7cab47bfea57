// PNG export: PngExport keeps the writer's settings (deflate level, interlacing) and the
// metadata it is given, and writes the caller's buffer as an 8-bit RGBA PNG through
// WritePngFile.
#pragma once

#include "core/formats/png_format.h"
#include "export/image_export.h"

namespace vx {

// Every kind; each block at most 16 MiB, which the PNG reader's chunk limit takes back.
inline constexpr MetadataCapacity kPngMetadataCapacity{true, 16u << 20, 16u << 20, 16u << 20};

class PngExport : public ImageExport<PngExport, IPngExportCtrl>, public ImageExportMetadata {
 public:
  static constexpr const CLSID* kClassId = &CLSID_PngExport;
  // PNG records carry the JPEG exporter's identifier; hosts' stored settings depend on it.
  static constexpr const CLSID* kMarker = &CLSID_JpegExport;
  static constexpr const CLSID* kPageId = &CLSID_PngProp;
  static constexpr ULONG kRecordSize = 24;
  static constexpr const IID& kSettingsIid = IID_IPngExportCtrl;

  using Fields = PngImageParams;

  PngExport() : ImageExportMetadata(kPngMetadataCapacity) {}

  Fields& LiveFields() { return params_; }
  void SetDefaults();
  // Level and interlace type are taken as stored, without the put methods' clamping.
  static void LoadFields(RecordReader& reader, Fields& params);
  void SaveFields(RecordWriter& writer);
  void WriteFile(const OLECHAR* fileName, LONG width, LONG height, const BYTE* data);

  // IPngExportCtrl
  HRESULT get_CompressionLevel(LONG* pVal) override;
  HRESULT put_CompressionLevel(LONG value) override;  // clamped to 0..9
  HRESULT get_Interlaced(LONG* pVal) override;        // 1 for any non-zero interlace type
  HRESULT put_Interlaced(LONG value) override;        // non-zero stored as 1

 private:
  PngImageParams params_;
};

}  // namespace vx
