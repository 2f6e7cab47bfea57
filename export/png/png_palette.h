// PngPalette: the distinct colours of a picture, at most 256, as a PNG palette. Entries that
// are not opaque come first, so that the transparency chunk stops at the last of them.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace vx {

class PngPalette {
 public:
  static constexpr int32_t kMaxEntries = 256;

  // Collects the colours of count blue, green, red, alpha pixels; false when there are more
  // than kMaxEntries of them.
  bool Collect(const uint8_t* pixels, size_t count);

  int32_t size() const { return size_; }
  // The fewest bits per index that hold every index: 1, 2, 4 or 8.
  int32_t BitDepth() const;
  // Red, green, blue of each entry in index order (3 x size bytes).
  const uint8_t* rgb() const { return rgb_.data(); }
  // Alpha of the entries up to the last one that is not opaque.
  const uint8_t* alpha() const { return alpha_.data(); }
  int32_t alphaCount() const { return alphaCount_; }

  // The index of each of width pixels of row, one byte each; every pixel must be one of the
  // collected colours.
  void IndexRow(const uint8_t* row, int32_t width, uint8_t* out) const;

 private:
  static constexpr uint32_t kSlots = 1024;  // a quarter full at most: short probe runs

  static uint32_t Slot(uint32_t pixel) { return (pixel * 2654435761u) >> 22; }
  // The slot of pixel, or the empty one where it would go.
  uint32_t Find(uint32_t pixel) const;
  void Order();

  std::array<uint32_t, kSlots> keys_{};
  std::array<uint16_t, kSlots> entries_{};  // index + 1; 0: empty slot
  std::array<uint32_t, kMaxEntries> colors_{};
  std::array<uint8_t, 3 * kMaxEntries> rgb_{};
  std::array<uint8_t, kMaxEntries> alpha_{};
  int32_t size_ = 0;
  int32_t alphaCount_ = 0;
};

}  // namespace vx
