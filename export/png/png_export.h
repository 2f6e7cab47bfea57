// PNG export: PngExport keeps the writer's settings (deflate level, interlacing, and beside
// them the colour type and row filter) and the metadata it is given, and writes the caller's
// buffer through WritePngFile: 8-bit RGBA unless the colour type says otherwise.
#pragma once

#include <atomic>

#include "core/formats/png_format.h"
#include "export/export_settings.h"
#include "export/image_export.h"
#include "export/png/png_writer.h"

namespace vx {

// Every kind. A profile at most 1 MiB, since Pillow refuses a file whose iCCP inflates to more;
// EXIF and XMP at most 16 MiB, which the PNG reader's chunk limit takes back; IPTC as much as
// keeps its raw-profile text within the same 1 MiB; a text entry at most 1 MiB.
inline constexpr size_t kPngProfileMax = 1u << 20;
inline constexpr size_t kPngIptcMax = 500000;
inline constexpr MetadataCapacity kPngMetadataCapacity{
    true,        kPngProfileMax,         16u << 20, 16u << 20,
    kPngIptcMax, TextCapacity::Keywords, 1u << 20,  true};

class PngExport : public ImageExport<PngExport, IPngExportCtrl>,
                  public ImageExportMetadata,
                  public IPngExportCtrl2,
                  public IZUZavezExtraSettings,
                  public IZUZavezExportSource,
                  public ExportSettings<PngExport> {
 public:
  static constexpr const CLSID* kClassId = &CLSID_PngExport;
  // PNG records carry the JPEG exporter's identifier; hosts' stored settings depend on it.
  static constexpr const CLSID* kMarker = &CLSID_JpegExport;
  static constexpr const CLSID* kPageId = &CLSID_PngProp;
  static constexpr ULONG kRecordSize = 24;
  static constexpr const IID& kSettingsIid = IID_IPngExportCtrl;
  // The extra record: its identifier (IPngExportCtrl2's), colour type, filter.
  static constexpr ULONG kExtraRecordSize = 24;
  // libpng's default user limits, which apply to writing too.
  static constexpr LONG kMaxWidth = 1000000;
  static constexpr LONG kMaxHeight = 1000000;
  // Every colour type keeps alpha but those forced without it (a palette keeps it in tRNS).
  bool KeepsAlpha() const {
    return choices_.color != PngColorChoice::Gray && choices_.color != PngColorChoice::Rgb;
  }

  using Fields = PngImageParams;

  PngExport() : ImageExportMetadata(kPngMetadataCapacity) {}

  Fields& LiveFields() { return params_; }
  void SetDefaults();
  // Level and interlace type are taken as stored, without the put methods' clamping.
  static void LoadFields(RecordReader& reader, Fields& params);
  void SaveFields(RecordWriter& writer);
  void WriteFile(const OLECHAR* fileName, LONG width, LONG height, const BYTE* data);
  void* FindMoreInterface(REFIID riid);
  // level, interlaced, then the extra settings colortype and filter; the colour type proposes
  // automatic to hosts that convert for a person, where its default keeps RGBA.
  static std::span<const SettingDescription<PngExport>> DescribedSettings();

  // IPngExportCtrl
  HRESULT get_CompressionLevel(LONG* pVal) override;
  HRESULT put_CompressionLevel(LONG value) override;  // clamped to 0..9
  HRESULT get_Interlaced(LONG* pVal) override;        // 1 for any non-zero interlace type
  HRESULT put_Interlaced(LONG value) override;        // non-zero stored as 1

  // IPngExportCtrl2
  HRESULT get_ColorType(tagVXT_PNG_COLOR* pVal) override;
  HRESULT put_ColorType(tagVXT_PNG_COLOR value) override;
  HRESULT get_Filter(tagVXT_PNG_FILTER* pVal) override;
  HRESULT put_Filter(tagVXT_PNG_FILTER value) override;

  // IZUZavezExtraSettings
  HRESULT GetExtraSettingsId(GUID* id) override;
  HRESULT IsExtraSettingsDirty() override;
  HRESULT LoadExtraSettings(IStream* stream) override;
  HRESULT SaveExtraSettings(IStream* stream, BOOL clearDirty) override;
  HRESULT GetExtraSettingsSizeMax(ULARGE_INTEGER* size) override;

  // IZUZavezExportSource
  HRESULT SetSourceFacts(LONG bitsPerChannel, tagVXT_COLOR_TYPE colorType,
                         LONG paletteEntries) override;

 private:
  PngImageParams params_;
  PngWriteChoices choices_;
  std::atomic<int32_t> extraDirty_{0};
};

}  // namespace vx
