// The metadata chunks a PNG file is written with: pHYs, iCCP (deflated, as the format
// requires), eXIf and the XMP packet as an uncompressed iTXt "XML:com.adobe.xmp", all before
// the image data. An empty record sets nothing, so the file stays what it was without it.
#pragma once

#include <png.h>

#include "core/metadata/image_metadata.h"

namespace vx {

// The record with the XMP packet as the zero-terminated text libpng takes; made before the
// guarded step below, which must hold no object with a destructor. A packet with a zero byte
// in it cannot be an iTXt text and is left out.
struct PngMetadataChunks {
  const ImageMetadata* metadata = nullptr;
  Bytes xmpText;
};
PngMetadataChunks MakePngMetadataChunks(const ImageMetadata& metadata);

// Between png_set_IHDR and png_write_info, under the caller's recovery point: libpng may jump.
// A profile that libpng refuses for the image (a grey profile on colour rows, a damaged
// header) is left out with a warning rather than failing.
void SetPngMetadata(png_structp png, png_infop info, const PngMetadataChunks& chunks);

}  // namespace vx
