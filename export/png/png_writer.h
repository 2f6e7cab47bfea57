// PNG writing: the picture through a PngEncoder, every pass of an interlaced file from the top
// row down, as 8-bit RGBA by default or in the colour type the choices ask for.
#pragma once

#include <cstdint>

#include "core/formats/png_format.h"
#include "core/metadata/image_metadata.h"

namespace vx {

// The colour type to write. Auto takes the least that holds every pixel unchanged (a palette
// only for a palette source whose colours fit); the others force one.
enum class PngColorChoice { Auto, Gray, GrayAlpha, Rgb, Rgba, Palette };
enum class PngRowFilter { Adaptive, None, Sub, Up, Average, Paeth };

struct PngWriteChoices {
  PngColorChoice color = PngColorChoice::Rgba;
  PngRowFilter filter = PngRowFilter::Adaptive;  // Adaptive: libpng's choice per row
  bool sourcePalette = false;                    // the picture came from a palette file
};

// settings: colour type, bit depth, deflate level and interlace type, taken as they are for an
// RGBA file; the sizes and the pass count are the writer's own. metadata, when given and not
// empty, goes into its chunks before the image data. Throws on failure (ERR_UNSUPPORTED for a
// forced palette of a picture with more than 256 colours); a partly written file stays.
void WritePngFile(const char16_t* fileName, int32_t width, int32_t height, const uint8_t* data,
                  const PngImageParams& settings, const ImageMetadata* metadata = nullptr,
                  const PngWriteChoices& choices = {});

}  // namespace vx
