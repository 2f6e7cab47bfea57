// What a BMP file holds besides its pixels: the header's facts, the resolution of
// biXPelsPerMeter and biYPelsPerMeter, and a V5 header's embedded profile.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

#include "core/formats/bmp_format.h"
#include "core/metadata/image_metadata.h"

namespace vx {

// A V5 information header is 124 bytes; its colour-space fields follow the four masks.
constexpr uint32_t kBitmapV5HeaderSize = 124;

ImageFacts BitmapFacts(const BitmapInfoHeader& header);
Resolution BitmapResolution(const BitmapInfoHeader& header);

// Where an embedded profile lies in the file (a V5 header whose colour space is "MBED"), or
// nothing when there is none or it does not lie wholly inside a file of fileSize bytes.
// header holds the information header's first headerBytes bytes.
struct FileSpan {
  int64_t offset = 0;
  uint32_t size = 0;
};
std::optional<FileSpan> BitmapEmbeddedProfile(const uint8_t* header, size_t headerBytes,
                                              int64_t fileSize);

}  // namespace vx
