// IZUZavezImageMetadata for the importer objects: answers from the facts and metadata that a
// format's reader found at Create. The blocks are handed out as copies in task memory.
#pragma once

#include <mutex>

#include "core/metadata/image_metadata.h"
#include "vximgio/vximgio.h"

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
  // Stores what a reader found. The blocks are checked at the first question rather than
  // here, so that a host that never asks pays nothing for them.
  void KeepMetadata(const ImageFacts& facts, ImageMetadata metadata);

 private:
  // The record with the blocks that do not hold together dropped (done once), so that a
  // damaged block reads as absent and never fails the import.
  const ImageMetadata& Checked();

  ImageFacts facts_;
  ImageMetadata metadata_;
  int32_t orientation_ = 1;
  std::once_flag checked_;
};

}  // namespace vx
