// Targa writing: a true-colour file of 16, 24 or 32 bits per pixel, plain or run-length coded,
// bottom row first: the header, then the rows through a TargaEncoder (over a TargaRleEncoder).
#pragma once

#include <cstdint>

#include "core/formats/tga_format.h"

namespace vx {

// The header written for a width x height picture; sizes keep their low 16 bits.
TargaHeader MakeTargaHeader(int32_t width, int32_t height, uint8_t bitDepth, bool runLength);

// Writes the picture to fileName; throws on failure, and a partly written file stays. Sizes
// above 65535 keep their low 16 bits, which are never larger than the sizes given, so the
// rows read stay inside data.
void WriteTargaFile(const char16_t* fileName, int32_t width, int32_t height, const uint8_t* data,
                    uint8_t bitDepth, bool runLength);

}  // namespace vx
