// The EXIF block (TIFF-structured, from its byte-order mark on), read where it lies and edited in
// place. Only the first directory is walked: an entry or a later directory (the thumbnail's,
// GPS, a maker note) that points outside the block costs that entry alone, and the block is
// never laid out again, so maker notes keep their absolute offsets.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/metadata/image_metadata.h"

namespace vx {

// True when the block has a TIFF header and a first directory inside it holding at least one
// whole entry. Readers report a block that fails this as absent.
bool ExifBlockReadable(const uint8_t* data, size_t size);
inline bool ExifBlockReadable(const Bytes& block) {
  return ExifBlockReadable(block.data(), block.size());
}

// The orientation of the first directory, 1 to 8; 1 when the block is empty, damaged, has no
// such entry or holds a value outside 1..8.
int32_t ExifOrientation(const Bytes& block);

// The block with the first directory's orientation entry set to orientation (1..8) by changing
// its value bytes in place; the block unchanged when it has no sound orientation entry (it
// reads as 1) or orientation is outside 1..8.
Bytes ExifWithOrientation(const Bytes& block, int32_t orientation);

// The first directory's XResolution and YResolution in pixels per metre, in the unit of its
// ResolutionUnit (inches when absent, centimetres for 3); none for unit 1, a zero or missing
// value, or one that does not fit.
Resolution ExifResolution(const Bytes& block);

// An "Exif\0\0" header in front (as vips writes the EXIF chunk of a WebP file, and ImageMagick
// its raw EXIF profile) taken off.
Bytes ExifWithoutHeader(const uint8_t* data, size_t size);

}  // namespace vx
