// JPEG reading: JpegReader opens a JpegDecoder beneath a pass-through head and reads its
// top-down rows into the caller's bottom-up buffer. libjpeg stays inside the decoder.
#pragma once

#include "import/image_reader.h"

namespace vx {

class JpegDecoder;

class JpegReader : public ImageReader {
 public:
  static constexpr bool kStatesMetadata = true;
  static constexpr bool kConvertsCmyk = true;

  void Open(const char16_t* fileName) override;
  void ReadImage(uint8_t* pixels) override;
  // libjpeg's DCT scaling: the smallest m/8 of the stored size at or above the request.
  void ScaleTo(int32_t width, int32_t height) override;
  // Through the file's embedded profile, when it has four-component samples and a profile.
  bool ConvertCmykThroughProfile(bool enable) override;

 private:
  JpegDecoder* decoder_ = nullptr;  // the chain's top, owned by it
  Bytes cmykProfile_;               // a copy of the profile, kept for CMYK files only
};

}  // namespace vx
