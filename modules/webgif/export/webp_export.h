// WebP export: WebpExport keeps the writer's settings (quality, lossless, method), persists them
// in a 28-byte record led by its own class identifier, names WebpProp as its page, keeps the
// metadata it is given, and writes the caller's buffer through WriteWebpFile.
#pragma once

#include "export/export_settings.h"
#include "export/image_export.h"
#include "vximgio/vximgio_webgif.h"
#include "webgif/codec/webp_metadata.h"
#include "webgif/codec/webp_writer.h"

namespace vx {

// The profile, EXIF and XMP chunks; no resolution, IPTC, text or PNG colour chunks.
inline constexpr MetadataCapacity kWebpMetadataCapacity{false, kWebpMetadataMax, kWebpMetadataMax,
                                                        kWebpMetadataMax};

class WebpExport : public ImageExport<WebpExport, IWebpExportCtrl>,
                   public ImageExportMetadata,
                   public ExportSettings<WebpExport> {
 public:
  static constexpr const CLSID* kClassId = &CLSID_WebpExport;
  static constexpr const CLSID* kMarker = &CLSID_WebpExport;
  static constexpr const CLSID* kPageId = &CLSID_WebpProp;
  static constexpr ULONG kRecordSize = 28;
  static constexpr const IID& kSettingsIid = IID_IWebpExportCtrl;
  // Lossy files keep alpha in their own chunk, lossless ones in the picture.
  static constexpr LONG kMaxWidth = kWebpMaxSide;
  static constexpr LONG kMaxHeight = kWebpMaxSide;
  bool KeepsAlpha() const { return true; }

  WebpExport() : ImageExportMetadata(kWebpMetadataCapacity) {}

  using Fields = WebpSettings;

  Fields& LiveFields() { return settings_; }
  void SetDefaults() { settings_ = WebpSettings{}; }
  // Quality, lossless and method, 32 bits each, each through its put method's limiting.
  static void LoadFields(RecordReader& reader, Fields& settings);
  void SaveFields(RecordWriter& writer);
  void WriteFile(const OLECHAR* fileName, LONG width, LONG height, const BYTE* data);
  // quality, lossless, method.
  static std::span<const SettingDescription<WebpExport>> DescribedSettings();

  // IWebpExportCtrl
  HRESULT get_Quality(LONG* pVal) override;
  HRESULT put_Quality(LONG value) override;  // limited to 0..100
  HRESULT get_Lossless(LONG* pVal) override;
  HRESULT put_Lossless(LONG value) override;  // non-zero stored as 1
  HRESULT get_Method(LONG* pVal) override;
  HRESULT put_Method(LONG value) override;  // limited to 0..6

 private:
  WebpSettings settings_;
};

}  // namespace vx
