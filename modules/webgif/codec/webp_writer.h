// WebP writing: the image buffer (32-bit blue, green, red, alpha pixels, rows bottom-up) as a
// WebP file through libwebp, lossy at a quality or lossless, with a compression method that
// trades time for size.
#pragma once

#include <cstdint>

#include "core/metadata/image_metadata.h"

namespace vx {

struct WebpSettings {
  int32_t quality = 75;  // 0..100; in lossless mode the effort spent on size
  int32_t lossless = 0;  // 0 or 1
  int32_t method = 4;    // 0 (fastest) .. 6 (smallest)
};

// Largest width and height that a WebP file can hold.
constexpr int32_t kWebpMaxSide = 16383;

// Creates or truncates fileName and writes width x height pixels to it. Lossless files keep
// every byte of the buffer, the colour under transparent pixels included. Throws
// ERR_BAD_ARGUMENT (settings out of range, a side outside 1..kWebpMaxSide, no pixels) before
// the file is made, then ERR_OPEN, ERR_NO_MEMORY or ERR_WRITE; a partly written file stays.
// With metadata that holds a profile, EXIF or XMP, the file is assembled in memory with their
// chunks; without, it streams to the file as before.
void WriteWebpFile(const char16_t* fileName, int32_t width, int32_t height, const uint8_t* data,
                   const WebpSettings& settings, const ImageMetadata* metadata = nullptr);

}  // namespace vx
