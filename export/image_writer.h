// What the format writers share: the caller's buffer of 32-bit pixels, bottom row first,
// written row by row through a chain's head in the file's own row order. Writers need no
// component runtime; every failure throws an Errors value.
#pragma once

#include <cstdint>

#include "core/streams.h"

namespace vx {

// Writes height rows of width x 4 bytes through head, buffer row 0 first (bottom-up files).
void WriteRowsBottomUp(OutputFilter& head, const uint8_t* data, int32_t width, int32_t height);
// Writes buffer row height-1 first (top-down files).
void WriteRowsTopDown(OutputFilter& head, const uint8_t* data, int32_t width, int32_t height);

}  // namespace vx
