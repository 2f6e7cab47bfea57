// The EXIF block (TIFF-structured, from its byte-order mark on), read and edited with libexif.
// A block that libexif cannot walk cleanly (an offset outside the block, a truncated entry
// table, no first directory) counts as damaged: readers report it as absent.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/metadata/image_metadata.h"

namespace vx {

// True when libexif reads the block's first directory without reporting corrupt data.
bool ExifBlockReadable(const uint8_t* data, size_t size);
inline bool ExifBlockReadable(const Bytes& block) {
  return ExifBlockReadable(block.data(), block.size());
}

// The orientation tag of the first directory, 1 to 8; 1 when the block is empty, damaged, has
// no such tag or holds a value outside 1..8.
int32_t ExifOrientation(const Bytes& block);

// The block with its orientation tag set to orientation (1..8), added when missing, written
// again by libexif; the block itself when it already says so. Empty when libexif cannot write
// it again with that value. An empty or damaged block (whose orientation reads as 1 anyway)
// comes back as it was.
Bytes ExifWithOrientation(const Bytes& block, int32_t orientation);

}  // namespace vx
