// The smallest image the command reads: a 2 x 1 24-bit BMP file.
#pragma once

#include <cstdint>
#include <vector>

namespace filestest {

inline const std::vector<uint8_t> kTinyBitmap = {
    'B', 'M', 62, 0, 0, 0, 0, 0,  0, 0, 54, 0, 0, 0, 40, 0, 0, 0, 2, 0, 0,
    0,   1,   0,  0, 0, 1, 0, 24, 0, 0, 0,  0, 0, 8, 0,  0, 0, 0, 0, 0, 0,
    0,   0,   0,  0, 0, 0, 0, 0,  0, 0, 0,  0, 1, 2, 3,  4, 5, 6, 0, 0};

}  // namespace filestest
