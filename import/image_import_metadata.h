// IZUZavezImageMetadata and IZUZavezImageMetadataEx for the importer objects: answers from the
// facts and metadata that a format's reader found at Create (and after the image data, on the
// first question). The blocks are handed out as copies in task memory.
#pragma once

#include <mutex>

#include "core/metadata/image_metadata.h"
#include "vximgio/vximgio.h"

namespace vx {

class ImageImportMetadata : public IZUZavezImageMetadata, public IZUZavezImageMetadataEx {
 public:
  HRESULT GetFacts(LONG* bitsPerChannel, tagVXT_COLOR_TYPE* colorType, LONG* interlaced,
                   LONG* paletteEntries) override;
  HRESULT GetResolution(LONG* xPixelsPerMeter, LONG* yPixelsPerMeter) override;
  HRESULT GetOrientation(LONG* orientation) override;
  HRESULT GetIccProfile(BYTE** ppData, LONG* size) override;
  HRESULT GetExif(BYTE** ppData, LONG* size) override;
  HRESULT GetXmp(BYTE** ppData, LONG* size) override;

  // IZUZavezImageMetadataEx
  HRESULT GetIptc(BYTE** ppData, LONG* size) override;
  HRESULT GetTextCount(LONG* count) override;
  HRESULT GetText(LONG index, BSTR* keyword, BSTR* text) override;
  HRESULT GetGamma(LONG* gamma) override;
  HRESULT GetChromaticities(LONG* whiteX, LONG* whiteY, LONG* redX, LONG* redY, LONG* greenX,
                            LONG* greenY, LONG* blueX, LONG* blueY) override;
  HRESULT GetSrgbIntent(LONG* intent) override;
  HRESULT GetAlphaBits(LONG* alphaBits) override;
  HRESULT GetInterlacing(LONG* interlacing) override;

 protected:
  // Stores what a reader found. The blocks are checked at the first question rather than
  // here, so that a host that never asks pays nothing for them.
  void KeepMetadata(const ImageFacts& facts, int32_t alphaDeep, ImageMetadata metadata);
  void KeepMetadata(const ImageFacts& facts, ImageMetadata metadata) {
    KeepMetadata(facts, 0, std::move(metadata));
  }
  // Adds what the file holds after its image data; called once, at the first question.
  virtual void ReadTrailingMetadata(ImageMetadata& metadata) { (void)metadata; }

 private:
  // The record with the blocks that do not hold together dropped (done once), so that a
  // damaged block reads as absent and never fails the import.
  const ImageMetadata& Checked();

  ImageFacts facts_;
  int32_t alphaDeep_ = 0;
  ImageMetadata metadata_;
  int32_t orientation_ = 1;
  std::once_flag checked_;
};

}  // namespace vx
