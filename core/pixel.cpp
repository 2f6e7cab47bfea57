#include "core/pixel.h"

namespace vx {

const int32_t DitherTable[64] = {
    7, 1, 6, 0, 5, 3, 4, 0,  //
    3, 3, 2, 4, 3, 2, 2, 4,  //
    1, 5, 7, 0, 6, 1, 7, 1,  //
    2, 4, 2, 5, 2, 3, 5, 5,  //
    7, 1, 7, 3, 7, 1, 6, 0,  //
    3, 4, 2, 4, 2, 5, 1, 3,  //
    6, 3, 7, 0, 6, 2, 7, 1,  //
    1, 4, 3, 5, 2, 4, 3, 5,  //
};

void DitherPhase::ReduceRow(const uint8_t* pixels, int32_t count, uint8_t* out) {
  for (int32_t i = 0; i < count; ++i, pixels += 4, out += 2) {
    const uint16_t w = Reduce(pixels[0], pixels[1], pixels[2]);
    out[0] = static_cast<uint8_t>(w);
    out[1] = static_cast<uint8_t>(w >> 8);
  }
}

bool IsReadableFormat(const FormatEntry* table, FormatCode code) {
  for (;; ++table) {
    if (table->code == code || table->code == FORMAT_UNSUPPORTED) return (table->flags & 1) != 0;
  }
}

}  // namespace vx
