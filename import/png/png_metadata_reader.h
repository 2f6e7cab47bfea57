// What a PNG file holds besides its pixels: the header's facts, pHYs, iCCP, eXIf, the XMP packet
// of iTXt "XML:com.adobe.xmp", the text chunks, ImageMagick's "Raw profile type" texts (EXIF,
// IPTC, XMP, colour profile), gAMA, cHRM and sRGB; before the image data as libpng reads them,
// after it by a walk over the chunks that skips the image data by its length.
#pragma once

#include <png.h>

#include <cstdint>

#include "core/metadata/image_metadata.h"

namespace vx {

// The bound on libpng's allocations while it reads chunks (up to the image data, and after it):
// none larger than a file of the size can fill (a deflate stream expands at most about a
// thousandfold), nor than a fixed cap, and all of them together within a budget, so that many
// compressed texts cannot add up to more. libpng checks a chunk's length against its own limit
// with a benign error, which reading takes as a warning before it allocates all the same, so
// the bound is kept by the allocator the read struct is made with; what it refuses libpng
// skips as a chunk it has no memory for. Row buffers are allocated with the bound off.
struct PngChunkBound {
  png_alloc_size_t limit = 0;
  png_alloc_size_t budget = 0;
  png_alloc_size_t spent = 0;
  bool active = false;
};
// The read struct with the bounded allocator; bound must outlive it.
png_structp CreateBoundedPngReadStruct(PngChunkBound* bound, png_error_ptr error,
                                       png_error_ptr warning);

// Before png_read_info: the chunks that carry nothing we use are skipped unread, and the bound
// is set for a file of fileSize bytes (libpng's own chunk limit as well).
void PreparePngMetadataReading(png_structp png, PngChunkBound* bound, uint64_t fileSize);

// After png_read_info; PngFacts before png_read_update_info, which rewrites the header values
// to those of the transformed rows. Both use only libpng's getters, which never jump.
ImageFacts PngFacts(png_structp png, png_infop info);
ImageMetadata PngMetadata(png_structp png, png_infop info);

// The eXIf and text chunks after the image data of the open file (read with pread, so that the
// stream's own position and buffer stay as they are), added to what metadata lacks: the first
// EXIF block, XMP packet and raw profile of each kind are kept, the texts follow those before
// the image data. Damaged chunks are passed over; throws nothing but out of memory.
void ReadPngTrailingMetadata(int fd, uint64_t fileSize, ImageMetadata& metadata);

}  // namespace vx
