// TIFF writing: the image buffer (32-bit blue, green, red, alpha pixels, rows bottom-up) as a
// one-page TIFF file through libtiff, 8 bits per sample in strips: RGB with unassociated alpha
// (ExtraSamples 2), uncompressed or with LZW, Deflate or PackBits, the first two with or
// without the horizontal predictor; or JPEG-compressed YCbCr without alpha, as JPEG files
// hold none. The metadata goes into TIFF's own tags: the profile, XMP, the resolution, and from
// an EXIF block its EXIF and GPS directories, its orientation and its descriptive tags.
#pragma once

#include <tiff.h>

#include <cstdint>

#include "core/metadata/image_metadata.h"

namespace vx {

struct TiffSettings {
  int32_t compression = COMPRESSION_LZW;  // a value that IsWritableCompression takes
  int32_t predictor = 1;                  // 0 or 1
  int32_t jpegQuality = 75;               // 0..100
};

// None (1), LZW (5), JPEG (7), Deflate (8) and PackBits (32773).
bool IsWritableCompression(int32_t compression);

// Creates or truncates fileName and writes width x height pixels to it. Throws
// ERR_BAD_ARGUMENT (settings outside their ranges, a size of 0, a JPEG side beyond 65500, no
// pixels) before the file is made, then ERR_OPEN, ERR_NO_MEMORY or ERR_WRITE; a partly written
// file stays. A file that could pass 4 GiB is written as BigTIFF.
void WriteTiffFile(const char16_t* fileName, int32_t width, int32_t height, const uint8_t* data,
                   const TiffSettings& settings, const ImageMetadata* metadata);

}  // namespace vx
