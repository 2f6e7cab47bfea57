/*
 * Converts stored Targa rows, pulled one at a time from the next stream, into 32-bit pixels.
 * Initialize must come first: it allocates the row buffer and converts the colour map into a table
 * once. Each Read then fetches one stored row, expands it through the table or directly from its
 * samples, and mirrors it if the file runs right to left. An unsupported depth or map entry size
 * is reported only when a row is read, not at initialization.
 */
#include "import/tga/targa_decoder.h"

#include <algorithm>
#include <cstring>

#include "core/checked.h"
#include "core/pixel.h"

namespace vx {

namespace {
constexpr uint32_t kOpaqueBlack = 0xFF000000u;

// Blue takes the lowest byte, so on a little-endian machine copying the word to memory yields the
// order blue, green, red, alpha.
uint32_t Pack(uint32_t b, uint32_t g, uint32_t r, uint32_t a) {
  return b | (g << 8) | (r << 16) | (a << 24);
}

// A 5-5-5 word; bit 15 is alpha only when the descriptor declares attribute bits, and then it
// means opaque, as the format defines it.
uint32_t From555(uint32_t w, bool attributeBits) {
  const uint32_t a = !attributeBits || (w & 0x8000u) != 0 ? 255u : 0u;
  return Pack(Expand5(w), Expand5(w >> 5), Expand5(w >> 10), a);
}

// Starts at the last byte and shifts the earlier ones in below it: the bytes 34 12 (hex) give
// 0x1234.
uint32_t LittleValue(const uint8_t* p, uint32_t bytes) {
  uint32_t v = 0;
  for (uint32_t i = bytes; i-- > 0;) v = (v << 8) | p[i];
  return v;
}

void Store(uint8_t* out, uint32_t pixel) { std::memcpy(out, &pixel, 4); }

// Here j stays one past the right-hand pixel, so widths 0 and 1 do nothing without an unsigned
// wrap. Width 5 swaps 0 with 4 and 1 with 3, and leaves 2 alone.
void MirrorRow(uint8_t* row, uint32_t width) {
  for (uint32_t i = 0, j = width; i + 1 < j; ++i, --j) {
    uint32_t a, b;
    std::memcpy(&a, row + 4 * i, 4);
    std::memcpy(&b, row + 4 * (j - 1), 4);
    std::memcpy(row + 4 * i, &b, 4);
    std::memcpy(row + 4 * (j - 1), &a, 4);
  }
}
}  // namespace

void TargaDecoder::Initialize(const TargaHeader& header, const uint8_t* palette) {
  header_ = header;
  // Sized for four bytes a pixel, the widest depth Read accepts, so a stored row of any accepted
  // depth fits.
  rowBuffer_.reset(new uint8_t[static_cast<size_t>(PixelRowBytes(header.width)) + 4]());
  if (header.colorMapType == 1) {
    if (palette == nullptr) throw ERR_BAD_ARGUMENT;
    mapped_ = true;
    BuildColorTable(palette);
  } else if (header.colorMapType != 0) {
    throw ERR_BAD_FORMAT;
  }
  depth_ = header.pixelDepth;
}

void TargaDecoder::BuildColorTable(const uint8_t* palette) {
  const uint32_t size = header_.colorMapEntrySize;
  entrySizeValid_ = size == 15 || size == 16 || size == 24 || size == 32;
  if (!entrySizeValid_) return;  // refused at the first pixel that needs the map
  const uint32_t count = header_.colorMapLength;
  const uint32_t bytes = header_.entryBytes();
  colors_.reset(new uint32_t[count + 1]);
  // Only 16-bit entries can use bit 15 as alpha; 15-bit entries come out opaque whatever the
  // descriptor says.
  const bool attributes = size == 16 && header_.hasAttributeBits();
  for (uint32_t k = 0; k < count; ++k) {
    const uint8_t* e = palette + static_cast<size_t>(k) * bytes;
    switch (size) {
      case 15:
      case 16:
        colors_[k] = From555(LoadLe16(e), attributes);
        break;
      case 24:
        colors_[k] = Pack(e[0], e[1], e[2], 255);
        break;
      default:
        colors_[k] = Pack(e[0], e[1], e[2], e[3]);
        break;
    }
  }
}

// A number with no stored entry (below the first entry index or past the map) is opaque
// black; nothing outside the stored map is read.
uint32_t TargaDecoder::MapEntry(uint32_t index) const {
  const uint32_t first = header_.firstEntryIndex;
  // The first test must precede the subtraction, which would otherwise wrap. With first entry 16
  // and length 8, index 20 reads colors_[4], while 15 and 24 both give black.
  if (index < first || index - first >= header_.colorMapLength) return kOpaqueBlack;
  return colors_[index - first];
}

int32_t TargaDecoder::Read(uint8_t* buffer, int32_t length) {
  if (length < 0 || length % 4 != 0 || length / 4 != header_.width) throw ERR_BAD_ARGUMENT;
  if (depth_ != 8 && depth_ != 16 && depth_ != 24 && depth_ != 32) throw ERR_BAD_FORMAT;
  if (next() == nullptr) throw ERR_BAD_ARGUMENT;
  // The stored size follows the file's depth, not length: 100 pixels at 24 bits take 300 bytes
  // from the next stream and fill 400 in buffer.
  const int32_t stored = static_cast<int32_t>(header_.width * (depth_ / 8));
  if (depth_ == 32 && !mapped_) {
    // Already B-G-R-A: straight into the caller's row.
    ReadExactly(*next(), buffer, stored);
  } else {
    ReadExactly(*next(), rowBuffer_.get(), stored);
    ConvertRow(buffer);
  }
  // Mirroring comes after conversion, when every pixel is four bytes wide whatever the stored
  // depth was.
  if (header_.rightToLeft()) MirrorRow(buffer, header_.width);
  return length;
}

void TargaDecoder::ConvertRow(uint8_t* out) const {
  if (mapped_) {
    ConvertMapped(out);
  } else {
    ConvertTrueColor(out);
  }
}

void TargaDecoder::ConvertMapped(uint8_t* out) const {
  const uint32_t width = header_.width;
  // An empty row needs no map entry, so it passes even when the entry size is unsupported.
  if (width == 0) return;
  if (!entrySizeValid_) throw ERR_BAD_FORMAT;
  const uint32_t bytes = depth_ / 8;
  const uint8_t* in = rowBuffer_.get();
  if (bytes == 1) {
    for (uint32_t i = 0; i < width; ++i) Store(out + 4 * i, MapEntry(in[i]));
    return;
  }
  for (uint32_t i = 0; i < width; ++i)
    Store(out + 4 * i, MapEntry(LittleValue(in + bytes * i, bytes)));
}

void TargaDecoder::ConvertTrueColor(uint8_t* out) const {
  const uint32_t width = header_.width;
  const uint8_t* in = rowBuffer_.get();
  switch (depth_) {
    case 8:
      for (uint32_t i = 0; i < width; ++i) Store(out + 4 * i, Pack(in[i], in[i], in[i], 255));
      break;
    case 16: {
      const bool attributes = header_.hasAttributeBits();
      for (uint32_t i = 0; i < width; ++i)
        Store(out + 4 * i, From555(LoadLe16(in + 2 * i), attributes));
      break;
    }
    case 24:
      // The row buffer has slack past the stored bytes, so a 4-byte load at the last pixel
      // stays inside it.
      for (uint32_t i = 0; i < width; ++i) {
        uint32_t v;
        // The fourth byte loaded is not part of this pixel, and the OR replaces it with full
        // alpha: on a little-endian machine the bytes 10 20 30 40 (hex) load as 0x40302010 and are
        // stored as 0xFF302010.
        std::memcpy(&v, in + 3 * i, 4);
        Store(out + 4 * i, v | 0xFF000000u);
      }
      break;
    default:  // 32 bits
      std::memcpy(out, in, static_cast<size_t>(width) * 4);
      break;
  }
}

}  // namespace vx
