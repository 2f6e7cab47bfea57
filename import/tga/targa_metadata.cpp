/*
 * Derives colour type, channel bits and palette size from a parsed Targa header; whatever a case
 * leaves unset keeps the default of ImageFacts.
 */
#include "import/tga/targa_metadata.h"

namespace vx {

ImageFacts TargaFacts(const TargaHeader& h) {
  ImageFacts f;
  switch (h.imageType) {
    case TGA_TYPE_COLOR_MAPPED:
    case TGA_TYPE_RLE_COLOR_MAPPED:
      f.colorType = ColorType::Palette;
      f.bitsPerChannel = h.pixelDepth;
      f.paletteEntries = h.colorMapLength;
      break;
    case TGA_TYPE_GREY:
    case TGA_TYPE_RLE_GREY:
      // Sixteen-bit grey is taken as grey plus alpha.
      f.colorType = h.pixelDepth == 16 ? ColorType::GrayAlpha : ColorType::Gray;
      break;
    default:
      if (h.pixelDepth == 15 || h.pixelDepth == 16) f.bitsPerChannel = 5;
      if (h.pixelDepth == 32) f.colorType = ColorType::Rgba;  // as the alpha depth says
      break;
  }
  return f;
}

}  // namespace vx
