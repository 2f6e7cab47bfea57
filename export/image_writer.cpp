/*
 * Walks a caller's pixel buffer in either row order and pushes each row through the head of a
 * chain, stopping with ERR_WRITE at the first short write.
 */
#include "export/image_writer.h"

#include "core/checked.h"

namespace vx {

namespace {
void WriteRow(OutputFilter& head, const uint8_t* data, int32_t rowBytes, int32_t r) {
  // Multiplied as size_t because the offset can pass the int32_t range: row 40000 of 80000-byte
  // rows starts at 3,200,000,000.
  const uint8_t* row = data + static_cast<size_t>(r) * static_cast<size_t>(rowBytes);
  if (head.Write(row, rowBytes) != rowBytes) throw ERR_WRITE;
}
}  // namespace

void WriteRowsBottomUp(OutputFilter& head, const uint8_t* data, int32_t width, int32_t height) {
  const int32_t rowBytes = PixelRowBytes(width);
  for (int32_t r = 0; r < height; ++r) WriteRow(head, data, rowBytes, r);
}

void WriteRowsTopDown(OutputFilter& head, const uint8_t* data, int32_t width, int32_t height) {
  const int32_t rowBytes = PixelRowBytes(width);
  for (int32_t r = height - 1; r >= 0; --r) WriteRow(head, data, rowBytes, r);
}

}  // namespace vx
