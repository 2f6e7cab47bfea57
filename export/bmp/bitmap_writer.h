// BMP writing: an uncompressed bottom-up file of 16, 24 or 32 bits per pixel, its headers
// written first, then the rows through a BitmapEncoder.
#pragma once

#include <cstdint>

#include "core/formats/bmp_format.h"
#include "core/metadata/image_metadata.h"

namespace vx {

// The information header written for a width x height picture at bitDepth; the pels-per-metre
// fields state resolution, or stay 0 when it is not known.
BitmapInfoHeader MakeBitmapInfoHeader(int32_t width, int32_t height, uint8_t bitDepth,
                                      const Resolution& resolution = {});
BitmapFileHeader MakeBitmapFileHeader(const BitmapInfoHeader& info);

// Writes width x height pixels of data (bottom row first) to fileName; throws on failure, and
// a partly written file stays.
void WriteBitmapFile(const char16_t* fileName, int32_t width, int32_t height, const uint8_t* data,
                     uint8_t bitDepth, const Resolution& resolution = {});

}  // namespace vx
