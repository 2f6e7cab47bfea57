/*
 * Feeds a pixel buffer to an output chain row by row, from either end, and throws ERR_WRITE when a
 * row is not taken whole.
 */
#include "export/image_export.h"

#include "core/checked.h"

namespace vx {

namespace {
void WriteRow(OutputFilter& head, const BYTE* data, int32_t rowBytes, LONG r) {
  const BYTE* row = data + static_cast<size_t>(r) * static_cast<size_t>(rowBytes);
  if (head.Write(row, rowBytes) != rowBytes) throw ERR_WRITE;
}
}  // namespace

void WriteRowsBottomUp(OutputFilter& head, const BYTE* data, LONG width, LONG height) {
  const int32_t rowBytes = PixelRowBytes(width);
  for (LONG r = 0; r < height; ++r) WriteRow(head, data, rowBytes, r);
}

void WriteRowsTopDown(OutputFilter& head, const BYTE* data, LONG width, LONG height) {
  const int32_t rowBytes = PixelRowBytes(width);
  // A height of 0 starts r at -1, so nothing is written.
  for (LONG r = height - 1; r >= 0; --r) WriteRow(head, data, rowBytes, r);
}

}  // namespace vx
