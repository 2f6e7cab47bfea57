// The Targa file header (18 bytes, little-endian) shared by the Targa reader and writer, and
// the run-length packet layout both sides agree on.
#pragma once

#include <cstdint>

#include "core/byte_order.h"

namespace vx {

constexpr int32_t kTargaHeaderSize = 18;

// Image types.
enum TargaImageType : uint8_t {
  TGA_TYPE_COLOR_MAPPED = 1,
  TGA_TYPE_TRUE_COLOR = 2,
  TGA_TYPE_GREY = 3,
  TGA_TYPE_RLE_COLOR_MAPPED = 9,
  TGA_TYPE_RLE_TRUE_COLOR = 10,
  TGA_TYPE_RLE_GREY = 11,
};

// Image descriptor bits.
enum TargaDescriptorBits : uint8_t {
  TGA_DESC_ATTRIBUTE_BITS = 0x0F,
  TGA_DESC_RIGHT_TO_LEFT = 0x10,
  TGA_DESC_TOP_DOWN = 0x20,
  TGA_DESC_INTERLEAVE = 0xC0,
};

// Run-length packet header: bit 7 marks a run, bits 0-6 hold the pixel count minus one.
constexpr uint8_t kTargaRunPacket = 0x80;
constexpr uint32_t kTargaMaxPacketPixels = 128;

struct TargaHeader {
  uint8_t idLength = 0;
  uint8_t colorMapType = 0;
  uint8_t imageType = 0;
  uint16_t firstEntryIndex = 0;
  uint16_t colorMapLength = 0;
  uint8_t colorMapEntrySize = 0;
  uint16_t xOrigin = 0;
  uint16_t yOrigin = 0;
  uint16_t width = 0;
  uint16_t height = 0;
  uint8_t pixelDepth = 0;
  uint8_t descriptor = 0;

  static TargaHeader Parse(const uint8_t (&bytes)[kTargaHeaderSize]);
  void Serialize(uint8_t (&bytes)[kTargaHeaderSize]) const;

  bool runLength() const { return imageType > 8; }
  bool topDown() const { return (descriptor & TGA_DESC_TOP_DOWN) != 0; }
  bool rightToLeft() const { return (descriptor & TGA_DESC_RIGHT_TO_LEFT) != 0; }
  bool hasAttributeBits() const { return (descriptor & TGA_DESC_ATTRIBUTE_BITS) != 0; }
  // Bytes per colour-map entry, (entry size + 7) / 8.
  uint32_t entryBytes() const { return (static_cast<uint32_t>(colorMapEntrySize) + 7) / 8; }
  // Bytes of the stored colour map; at most 65535 x 32, so it cannot wrap.
  uint32_t colorMapBytes() const { return static_cast<uint32_t>(colorMapLength) * entryBytes(); }
  uint32_t pixelBytes() const { return pixelDepth / 8u; }
};

inline TargaHeader TargaHeader::Parse(const uint8_t (&b)[kTargaHeaderSize]) {
  TargaHeader h;
  h.idLength = b[0];
  h.colorMapType = b[1];
  h.imageType = b[2];
  h.firstEntryIndex = LoadLe16(b + 3);
  h.colorMapLength = LoadLe16(b + 5);
  h.colorMapEntrySize = b[7];
  h.xOrigin = LoadLe16(b + 8);
  h.yOrigin = LoadLe16(b + 10);
  h.width = LoadLe16(b + 12);
  h.height = LoadLe16(b + 14);
  h.pixelDepth = b[16];
  h.descriptor = b[17];
  return h;
}

inline void TargaHeader::Serialize(uint8_t (&b)[kTargaHeaderSize]) const {
  b[0] = idLength;
  b[1] = colorMapType;
  b[2] = imageType;
  StoreLe16(b + 3, firstEntryIndex);
  StoreLe16(b + 5, colorMapLength);
  b[7] = colorMapEntrySize;
  StoreLe16(b + 8, xOrigin);
  StoreLe16(b + 10, yOrigin);
  StoreLe16(b + 12, width);
  StoreLe16(b + 14, height);
  b[16] = pixelDepth;
  b[17] = descriptor;
}

}  // namespace vx
