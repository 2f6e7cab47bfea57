// The metadata chunks of a WebP file (ICCP, EXIF, XMP), read with libwebp's demuxer and
// written with its muxer, and what its container says of the samples.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/metadata/image_metadata.h"

namespace vx {

// What the file holds: the profile, the EXIF block (an "Exif\0\0" header in front, as vips
// writes it, taken off) and the XMP packet; empty when the container cannot be parsed.
ImageMetadata ReadWebpMetadata(const uint8_t* file, size_t size);

// Every WebP picture stores 8 bits per channel, with or without alpha.
ImageFacts WebpFacts(bool alpha);

// The file with the metadata's profile, EXIF block (from its byte-order mark, as the container
// format has it) and XMP packet added to it; throws ERR_NO_MEMORY, or ERR_WRITE when libwebp's
// muxer refuses the file.
Bytes AddWebpMetadata(const uint8_t* file, size_t size, const ImageMetadata& metadata);

// The largest block of each kind a file is written with.
constexpr size_t kWebpMetadataMax = 16u << 20;

}  // namespace vx
