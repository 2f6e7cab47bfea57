/*
 * Gathers the distinct 32-bit pixels of a picture in an open-addressed hash table, sorts them into
 * palette order, then turns rows of pixels into palette indices through the same table. Collect
 * has to return true before the palette is read or IndexRow is called.
 */
#include "export/png/png_palette.h"

#include <cstring>

namespace vx {

namespace {

uint32_t LoadPixel(const uint8_t* p) {
  uint32_t v = 0;
  std::memcpy(&v, p, 4);
  return v;
}

bool Opaque(uint32_t pixel) { return (pixel >> 24) == 0xFFu; }

}  // namespace

// Linear probing that wraps at the end of the table. It ends because Collect fills at most 256 of
// the 1024 slots. A slot counts as empty by entries_, not keys_, so keys left from an earlier
// Collect do not matter and pixel value 0 is an ordinary colour.
uint32_t PngPalette::Find(uint32_t pixel) const {
  uint32_t slot = Slot(pixel);
  while (entries_[slot] != 0 && keys_[slot] != pixel) slot = (slot + 1) & (kSlots - 1);
  return slot;
}

bool PngPalette::Collect(const uint8_t* pixels, size_t count) {
  size_ = 0;
  entries_.fill(0);
  uint32_t last = 0;
  bool haveLast = false;
  for (size_t i = 0; i < count; ++i) {
    const uint32_t pixel = LoadPixel(pixels + 4 * i);
    if (haveLast && pixel == last) continue;  // runs are common in palette pictures
    last = pixel;
    haveLast = true;
    const uint32_t slot = Find(pixel);
    if (entries_[slot] != 0) continue;
    // Tested only for a colour not yet in the table, so exactly 256 colours pass and the 257th
    // fails.
    if (size_ == kMaxEntries) return false;
    keys_[slot] = pixel;
    colors_[static_cast<size_t>(size_)] = pixel;
    entries_[slot] = static_cast<uint16_t>(++size_);
  }
  Order();
  return true;
}

// Entries that are not opaque first, each group in the order of first appearance.
void PngPalette::Order() {
  std::array<uint32_t, kMaxEntries> ordered{};
  int32_t n = 0;
  for (int32_t pass = 0; pass < 2; ++pass) {
    for (int32_t i = 0; i < size_; ++i) {
      const uint32_t c = colors_[static_cast<size_t>(i)];
      if (Opaque(c) == (pass == 1)) ordered[static_cast<size_t>(n++)] = c;
    }
    // Opaque A, clear B, opaque C become B, A, C with alphaCount_ 1.
    if (pass == 0) alphaCount_ = n;
  }
  colors_ = ordered;
  for (int32_t i = 0; i < size_; ++i) {
    const uint32_t c = colors_[static_cast<size_t>(i)];
    uint8_t* entry = &rgb_[3 * static_cast<size_t>(i)];
    entry[0] = static_cast<uint8_t>(c >> 16);
    entry[1] = static_cast<uint8_t>(c >> 8);
    entry[2] = static_cast<uint8_t>(c);
    alpha_[static_cast<size_t>(i)] = static_cast<uint8_t>(c >> 24);
    // The key is already in the table, so only its provisional index from Collect is replaced.
    entries_[Find(c)] = static_cast<uint16_t>(i + 1);
  }
}

int32_t PngPalette::BitDepth() const {
  if (size_ <= 2) return 1;
  if (size_ <= 4) return 2;
  if (size_ <= 16) return 4;
  return 8;
}

void PngPalette::IndexRow(const uint8_t* row, int32_t width, uint8_t* out) const {
  uint32_t last = 0;
  uint8_t lastIndex = 0;
  bool haveLast = false;
  for (int32_t x = 0; x < width; ++x) {
    const uint32_t pixel = LoadPixel(row + 4 * static_cast<size_t>(x));
    if (!haveLast || pixel != last) {
      last = pixel;
      haveLast = true;
      lastIndex = static_cast<uint8_t>(entries_[Find(pixel)] - 1);
    }
    out[x] = lastIndex;
  }
}

}  // namespace vx
