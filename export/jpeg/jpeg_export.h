// JpegExport: the JPEG exporter, with its seven settings, its 32-byte settings record, the
// metadata it is given, and Export through WriteJpegFile.
#pragma once

#include "core/metadata/iptc_block.h"
#include "core/metadata/jpeg_app_markers.h"
#include "export/export_settings.h"
#include "export/image_export.h"
#include "export/jpeg/jpeg_writer.h"

namespace vx {

// As much as the markers carry: one APP1 marker for EXIF and one for XMP, 255 APP2 markers for
// the profile, one APP13 marker for IPTC, a comment marker for each "Comment" text. PNG's
// colour chunks are not held: a profile carries what they say.
inline constexpr MetadataCapacity kJpegMetadataCapacity{true,
                                                        kJpegIccProfileMax,
                                                        kExifInApp1Max,
                                                        kXmpInApp1Max,
                                                        kIptcInApp13Max,
                                                        TextCapacity::Comments,
                                                        kJpegMarkerDataMax,
                                                        false};

class JpegExport : public ImageExport<JpegExport, IJpegExportCtrl>,
                   public ImageExportMetadata,
                   public ExportSettings<JpegExport> {
 public:
  static constexpr const CLSID* kClassId = &CLSID_JpegExport;
  static constexpr const CLSID* kMarker = &CLSID_JpegExport;
  static constexpr const CLSID* kPageId = &CLSID_JpegProp;
  static constexpr const IID& kSettingsIid = IID_IJpegExportCtrl;
  static constexpr ULONG kRecordSize = 32;
  // libjpeg's JPEG_MAX_DIMENSION; the encoder never writes alpha.
  static constexpr LONG kMaxWidth = 65500;
  static constexpr LONG kMaxHeight = 65500;
  bool KeepsAlpha() const { return false; }

  using Fields = JpegEncoderParams;

  JpegExport() : ImageExportMetadata(kJpegMetadataCapacity) {}

  Fields& LiveFields() { return settings_; }
  void SetDefaults() { settings_ = JpegEncoderParams{}; }
  // Quality must be read (then clamped to 0..100); each later field is taken only when its
  // own read delivers it whole.
  static void LoadFields(RecordReader& reader, Fields& settings);
  void SaveFields(RecordWriter& writer);
  void WriteFile(const OLECHAR* fileName, LONG width, LONG height, const BYTE* data);
  // quality, dct, smoothing, baseline, grayscale, progressive, optimize.
  static std::span<const SettingDescription<JpegExport>> DescribedSettings();

  // IJpegExportCtrl
  HRESULT get_Quality(BYTE* pVal) override;
  HRESULT put_Quality(BYTE value) override;
  // E_FAIL, with VXT_DCT_ISLOW written, when a loaded record held another value.
  HRESULT get_DCTMethod(tagVXT_JPEG_DCT* pVal) override;
  HRESULT put_DCTMethod(tagVXT_JPEG_DCT value) override;
  HRESULT get_SmoothingFactor(LONG* pVal) override;
  HRESULT put_SmoothingFactor(LONG value) override;
  HRESULT get_Baseline(LONG* pVal) override;
  HRESULT put_Baseline(LONG value) override;
  HRESULT get_Grayscale(LONG* pVal) override;
  HRESULT put_Grayscale(LONG value) override;
  HRESULT get_Progressive(LONG* pVal) override;
  HRESULT put_Progressive(LONG value) override;
  HRESULT get_Optimize(LONG* pVal) override;
  HRESULT put_Optimize(LONG value) override;

 private:
  JpegEncoderParams settings_;
};

}  // namespace vx
