// What a PNG file holds besides its pixels: the header's facts, pHYs, iCCP, eXIf and the XMP
// packet of iTXt "XML:com.adobe.xmp", as far as they come before the image data.
#pragma once

#include <png.h>

#include <cstdint>

#include "core/metadata/image_metadata.h"

namespace vx {

// Before png_read_info: the chunks that carry nothing we use are skipped unread, and no chunk
// may make libpng allocate more than a file of fileSize bytes can hold (a deflate stream
// expands at most about a thousandfold) or more than a fixed cap.
void PreparePngMetadataReading(png_structp png, uint64_t fileSize);

// After png_read_info; PngFacts before png_read_update_info, which rewrites the header values
// to those of the transformed rows. Both use only libpng's getters, which never jump.
ImageFacts PngFacts(png_structp png, png_infop info);
ImageMetadata PngMetadata(png_structp png, png_infop info);

}  // namespace vx
