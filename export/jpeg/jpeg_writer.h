// JPEG writing: the picture compressed with libjpeg through a JpegEncoder, top row first. This
// header keeps libjpeg out of those who only hold the settings.
#pragma once

#include <cstdint>

#include "core/metadata/image_metadata.h"

namespace vx {

// The forward DCT. The values are those of the settings record (and of the published
// tagVXT_JPEG_DCT); a stored value outside them is kept and compresses as JPEG_DCT_ISLOW.
enum JpegDctMethod : int32_t {
  JPEG_DCT_ISLOW = 0,  // accurate integer
  JPEG_DCT_IFAST = 1,  // fast integer
  JPEG_DCT_FLOAT = 2,  // floating point
};

// The writer's parameters; JpegExport keeps its settings in one, and the writer fills width
// and height in the copy it hands to the encoder.
struct JpegEncoderParams {
  uint32_t width = 0;
  uint32_t height = 0;
  int32_t quality = 75;
  JpegDctMethod dctMethod = JPEG_DCT_ISLOW;
  int32_t smoothingFactor = 0;
  uint8_t baseline = 1;
  uint8_t grayscale = 0;
  uint8_t optimize = 0;
  uint8_t progressive = 0;
};

// Writes the picture to fileName with settings and, when given and not empty, metadata (the
// JFIF density and the APP1 and APP2 markers); throws on failure, and a partly written file
// stays.
void WriteJpegFile(const char16_t* fileName, int32_t width, int32_t height, const uint8_t* data,
                   const JpegEncoderParams& settings, const ImageMetadata* metadata = nullptr);

}  // namespace vx
