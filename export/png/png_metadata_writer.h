// The metadata chunks a PNG file is written with, all before the image data: pHYs, iCCP
// (deflated, as the format requires), eXIf, the XMP packet as an uncompressed iTXt
// "XML:com.adobe.xmp", IPTC as ImageMagick's zTXt "Raw profile type iptc", each text entry as
// tEXt (Latin-1) or uncompressed iTXt (any other text), and gAMA, cHRM and sRGB. An empty record
// sets nothing, so the file stays what it was without it.
#pragma once

#include <png.h>

#include <string>
#include <vector>

#include "core/metadata/image_metadata.h"

namespace vx {

// The record with every text as the zero-terminated strings libpng takes; made before the
// guarded step below, which must hold no object with a destructor. A packet with a zero byte
// in it cannot be an iTXt text and is left out.
struct PngMetadataChunks {
  const ImageMetadata* metadata = nullptr;
  Bytes xmpText;
  std::vector<std::string> strings;  // keywords and texts the entries below point into
  std::vector<png_text> texts;
};
PngMetadataChunks MakePngMetadataChunks(const ImageMetadata& metadata);

// Between png_set_IHDR and png_write_info, under the caller's recovery point: libpng may jump.
// A profile or colour chunk that libpng refuses for the image (a grey profile on colour rows,
// a gamma that contradicts sRGB) is left out with a warning rather than failing.
void SetPngMetadata(png_structp png, png_infop info, const PngMetadataChunks& chunks);

}  // namespace vx
