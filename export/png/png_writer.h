// PNG writing: the picture as an 8-bit RGBA file through a PngEncoder, every pass of an
// interlaced file from the top row down.
#pragma once

#include <cstdint>

#include "core/formats/png_format.h"
#include "core/metadata/image_metadata.h"

namespace vx {

// settings: colour type, bit depth, deflate level and interlace type; the sizes and the pass
// count are the writer's own. metadata, when given and not empty, goes into its chunks before
// the image data. Throws on failure; a partly written file stays.
void WritePngFile(const char16_t* fileName, int32_t width, int32_t height, const uint8_t* data,
                  const PngImageParams& settings, const ImageMetadata* metadata = nullptr);

}  // namespace vx
