// Writes the image buffer as a PPM file with a maximum sample value of 255: raw (P6), a byte a
// sample, or plain (P3), decimal text in lines of at most 70 characters as Netpbm asks. Alpha
// is dropped. Throws ERR_OPEN or ERR_WRITE.
#pragma once

#include <cstdint>

namespace vx {

void WritePpmFile(const char16_t* fileName, int32_t width, int32_t height, const uint8_t* data,
                  bool plain);

}  // namespace vx
