// IZUZavezImageMetadata for the importer objects: answers from the facts and metadata that a
// format's OpenFile stored. The blocks are handed out as copies in task memory.
#pragma once

#include "core/metadata/image_metadata.h"
#include "vximgio/vximgio_metadata.h"

namespace vx {

class ImageImportMetadata : public IZUZavezImageMetadata {
 public:
  HRESULT GetFacts(LONG* bitsPerChannel, tagVXT_COLOR_TYPE* colorType, LONG* interlaced,
                   LONG* paletteEntries) override;
  HRESULT GetResolution(LONG* xPixelsPerMeter, LONG* yPixelsPerMeter) override;
  HRESULT GetOrientation(LONG* orientation) override;
  HRESULT GetIccProfile(BYTE** ppData, LONG* size) override;
  HRESULT GetExif(BYTE** ppData, LONG* size) override;
  HRESULT GetXmp(BYTE** ppData, LONG* size) override;

 protected:
  // Stores what a reader found; blocks that do not hold together are dropped here, so that a
  // damaged block reads as absent and never fails the import.
  void KeepMetadata(const ImageFacts& facts, ImageMetadata metadata);

 private:
  ImageFacts facts_;
  ImageMetadata metadata_;
  int32_t orientation_ = 1;
};

}  // namespace vx
