// The in-memory pixel layouts: the image buffer (B, G, R, A bytes, rows bottom-up), the 16-bit
// 5-5-5 pixel with its dithered reduction, and the format codes of the BMP and Targa readers.
#pragma once

#include <cstdint>

namespace vx {

// 64 dither offsets (0..7), walked once per pixel.
extern const int32_t DitherTable[64];

// The dither phase of one encoder: seeded from the clock, advanced once per pixel and carried
// from row to row.
class DitherPhase {
 public:
  DitherPhase() = default;
  explicit DitherPhase(int32_t phase) : phase_(phase & 63) {}

  // Seeds from a milliseconds reading (0..999): milliseconds modulo 8.
  static DitherPhase FromMilliseconds(uint32_t milliseconds) {
    return DitherPhase(static_cast<int32_t>(milliseconds % 8));
  }

  int32_t value() const { return phase_; }

  // Reduces one B, G, R pixel to 5-5-5 (bit 15 clear) and advances the phase.
  uint16_t Reduce(uint8_t b, uint8_t g, uint8_t r) {
    const int32_t d = DitherTable[phase_];
    phase_ = phase_ == 63 ? 0 : phase_ + 1;
    return static_cast<uint16_t>((Channel5(r, d) << 10) | (Channel5(g, d) << 5) | Channel5(b, d));
  }

  // Reduces count pixels of the image buffer to little-endian 16-bit words, as Reduce does one
  // at a time, eight at a time where the processor allows. The BMP and Targa writers share it.
  void ReduceRow(const uint8_t* pixels, int32_t count, uint8_t* out);

 private:
  static uint32_t Channel5(uint8_t c, int32_t d) {
    const int32_t s = c + d;
    return s >= 256 ? 31u : static_cast<uint32_t>(s >> 3);
  }

  int32_t phase_ = 0;
};

// Packs count B, G, R, A pixels into 3-byte B, G, R; out needs 4 bytes of room past 3 x count.
void PackBgrRow(const uint8_t* pixels, int32_t count, uint8_t* out);

// 5-bit channel to 8 bits, the low three bits zero.
inline uint8_t Expand5(uint32_t v) { return static_cast<uint8_t>((v & 31) << 3); }

enum FormatCode : int32_t {
  FORMAT_UNSUPPORTED = 0,
  TGA_32 = 101,
  TGA_24 = 102,
  TGA_16 = 103,
  TGA_8 = 104,
  TGA_32_RLE = 105,
  TGA_24_RLE = 106,
  TGA_16_RLE = 107,
  TGA_8_RLE = 108,
  BMP_32 = 201,
  BMP_24 = 202,
  BMP_16 = 203,
  BMP_8 = 204,
  BMP_4 = 205,
  BMP_1 = 206,
  BMP_8_RLE = 207,
};

struct FormatEntry {
  FormatCode code;
  uint32_t flags;  // bit 0: the importer reads this layout
};

// Walks a table ending with FORMAT_UNSUPPORTED and reports whether code is readable.
bool IsReadableFormat(const FormatEntry* table, FormatCode code);

}  // namespace vx
