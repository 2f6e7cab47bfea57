/*
 * Turns BMP rows of 1 to 32 bits per pixel into 32-bit pixels, one row per call. Initialize must
 * come first: it checks the depth, builds the palette or the mask channels, and picks one row
 * converter, so that Read has no format decisions left beyond the 32-bit case. Read then pulls a
 * file row from the next stream and runs that converter. Rows below 32 bits pass through
 * rowBuffer_, while 32-bit rows are read straight into the caller's buffer and converted there if
 * needed. Row order is left as the file has it.
 */
#include "import/bmp/bitmap_decoder.h"

#include <cstring>

namespace vx {

namespace {

constexpr uint32_t kOpaque = 0xFF000000u;

// memcpy keeps this valid for an out pointer that is not aligned to 4.
inline void StorePixel(uint8_t* out, uint32_t bgra) { std::memcpy(out, &bgra, 4); }

inline uint32_t LoadWord(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}

// m must not be 0, for which __builtin_ctz has no defined result.
inline uint32_t LowestBit(uint32_t m) { return static_cast<uint32_t>(__builtin_ctz(m)); }
inline int32_t BitCount(uint32_t m) { return __builtin_popcount(m); }

}  // namespace

// A word 0xAARRGGBB lands in memory as B, G, R, A only on a little-endian machine.
static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "pixel words are stored little-endian");

// Colours are only shifted, so a full 5-bit field gives 31 << 3 = 248, not 255, and a 10-bit one
// drops its low two bits. Alpha is scaled so that full stays full: with field 15, 15 gives 255 and
// 8 gives (2040 + 7) / 15 = 136. The product is 64-bit because a wide field times 255 can exceed
// 32 bits.
uint32_t BitmapDecoder::Channel::Extract(uint32_t v) const {
  const uint32_t x = (v >> shift) & field;
  if (scaled) return static_cast<uint32_t>((uint64_t{x} * 255 + field / 2) / field);
  return up >= 0 ? x << up : x >> -up;
}

void BitmapDecoder::Initialize(const BitmapInfoHeader& header, const uint8_t* palette,
                               uint32_t paletteCount, const BitmapMasks* masks) {
  header_ = header;
  try {
    SetUp(palette, paletteCount, masks);
  } catch (Errors) {
    // A cleared header has bit count 0, which makes Read refuse to run on a half-built decoder.
    header_ = BitmapInfoHeader{};
    throw;
  }
}

void BitmapDecoder::SetUp(const uint8_t* palette, uint32_t paletteCount, const BitmapMasks* masks) {
  const uint16_t bits = header_.biBitCount;
  switch (bits) {
    case 1:
    case 4:
    case 8: {
      if (palette == nullptr) throw ERR_BAD_ARGUMENT;
      for (uint32_t& entry : palette_) entry = kOpaque;
      const uint32_t used = paletteCount < 256 ? paletteCount : 256;
      for (uint32_t i = 0; i < used; ++i) {
        const uint8_t* p = palette + 4 * i;
        // The entry's fourth byte is ignored: file bytes 10 20 30 00 (hex) become 0xFF302010.
        palette_[i] = kOpaque | (uint32_t{p[2]} << 16) | (uint32_t{p[1]} << 8) | p[0];
      }
      break;
    }
    case 16:
    case 24:
    case 32:
      break;
    default:
      throw ERR_BAD_ARGUMENT;
  }
  // Masks given with any other depth are ignored.
  const bool masked = masks != nullptr && (bits == 16 || bits == 32);
  if (masked) {
    SetUpMasks(*masks);
  } else {
    alphaSource_ = bits == 32 ? AlphaSource::FourthByte : AlphaSource::Opaque;
  }
  // Standard 8-8-8 masks with the fourth byte as alpha are the fixed 32-bit layout.
  const bool identity = masked && bits == 32 && masks->blue == 0xFFu && masks->green == 0xFF00u &&
                        masks->red == 0xFF0000u &&
                        (alphaSource_ == AlphaSource::FourthByte || masks->alpha == kOpaque);
  convert_ = ChooseConverter(bits, masked, identity);
  stride_ = BitmapRowStride(bits, header_.biWidth);
  // Four spare bytes let the 24-bit converter load whole words at the row's end.
  rowBuffer_.reset(new uint8_t[static_cast<size_t>(stride_) + 4]());
}

// For a 5-6-5 green mask 0x07E0 this gives shift 5, field 63 and up 2. The bits of a mask must be
// adjacent, as up is taken from their number and not from the field's width.
void BitmapDecoder::SetUpMasks(const BitmapMasks& masks) {
  const uint32_t colour[3] = {masks.blue, masks.green, masks.red};
  for (int i = 0; i < 3; ++i) {
    Channel& c = channels_[i];
    c.shift = LowestBit(colour[i]);
    c.field = colour[i] >> c.shift;
    c.up = 8 - BitCount(colour[i]);
  }
  if (masks.alpha != 0) {
    Channel& a = channels_[3];
    a.shift = LowestBit(masks.alpha);
    a.field = masks.alpha >> a.shift;
    a.scaled = true;
    // Without an alpha mask, a 32-bit file whose colours leave the top byte free has that byte
    // read as alpha. If a colour reaches into it, as with 10-bit channels, the picture is opaque.
    alphaSource_ = AlphaSource::Mask;
  } else if (header_.biBitCount == 32 && ((masks.red | masks.green | masks.blue) & kOpaque) == 0) {
    alphaSource_ = AlphaSource::FourthByte;
  } else {
    alphaSource_ = AlphaSource::Opaque;
  }
}

BitmapDecoder::RowConverter BitmapDecoder::ChooseConverter(uint16_t bits, bool masked,
                                                           bool identity) {
  switch (bits) {
    case 1:
      return &Convert1;
    case 4:
      return &Convert4;
    case 8:
      return &Convert8;
    case 16:
      return masked ? &ConvertMasked16 : &Convert555;
    case 24:
      return &Convert24;
    default:
      if (!masked || identity) return nullptr;  // the file row is already the pixel row
      return &ConvertMasked32;
  }
}

int32_t BitmapDecoder::Read(uint8_t* buffer, int32_t length) {
  if (length < 0 || length % 4 != 0) throw ERR_BAD_ARGUMENT;
  // Also stops a Read before Initialize or after a failed one, while the bit count is still 0.
  if (header_.biBitCount < 1 || header_.biBitCount > 32) throw ERR_BAD_ARGUMENT;
  if (length / 4 != header_.biWidth) throw ERR_BAD_ARGUMENT;
  if (next() == nullptr) throw ERR_BAD_ARGUMENT;
  if (header_.biBitCount == 32) {
    // A 32-bit row is exactly the pixel row: read it in place, convert in place if needed.
    ReadExactly(*next(), buffer, stride_);
    // In-place conversion works because each pixel is loaded whole before its own four bytes are
    // overwritten.
    if (convert_ != nullptr) convert_(*this, buffer, buffer);
    return length;
  }
  ReadExactly(*next(), rowBuffer_.get(), stride_);
  convert_(*this, rowBuffer_.get(), buffer);
  return length;
}

void BitmapDecoder::Convert1(const BitmapDecoder& self, const uint8_t* row, uint8_t* out) {
  const int32_t width = self.header_.biWidth;
  for (int32_t i = 0; i < width; ++i, out += 4) {
    // The leftmost pixel is the highest bit: pixel 9 is bit 6 of byte 1.
    const uint32_t bitPosition = 7 - (static_cast<uint32_t>(i) & 7);
    StorePixel(out, self.palette_[(row[i >> 3] >> bitPosition) & 1]);
  }
}

void BitmapDecoder::Convert4(const BitmapDecoder& self, const uint8_t* row, uint8_t* out) {
  const int32_t width = self.header_.biWidth;
  for (int32_t i = 0; i < width; ++i, out += 4) {
    // Even pixels sit in the high half of the byte, odd ones in the low half.
    const uint32_t bitPosition = (i & 1) ? 0 : 4;
    StorePixel(out, self.palette_[(row[i >> 1] >> bitPosition) & 15]);
  }
}

void BitmapDecoder::Convert8(const BitmapDecoder& self, const uint8_t* row, uint8_t* out) {
  const int32_t width = self.header_.biWidth;
  for (int32_t i = 0; i < width; ++i) StorePixel(out + 4 * i, self.palette_[row[i]]);
}

// The top bit of each word is ignored, and full white comes out as 248 per channel.
void BitmapDecoder::Convert555(const BitmapDecoder& self, const uint8_t* row, uint8_t* out) {
  const int32_t width = self.header_.biWidth;
  for (int32_t i = 0; i < width; ++i) {
    const uint32_t v = LoadLe16(row + 2 * i);
    const uint32_t b = (v & 31) << 3;
    const uint32_t g = ((v >> 5) & 31) << 3;
    const uint32_t r = ((v >> 10) & 31) << 3;
    StorePixel(out + 4 * i, kOpaque | (r << 16) | (g << 8) | b);
  }
}

void BitmapDecoder::ConvertMasked16(const BitmapDecoder& self, const uint8_t* row, uint8_t* out) {
  const int32_t width = self.header_.biWidth;
  const Channel* c = self.channels_;
  const bool hasAlpha = self.alphaSource_ == AlphaSource::Mask;
  for (int32_t i = 0; i < width; ++i) {
    const uint32_t v = LoadLe16(row + 2 * i);
    const uint32_t a = hasAlpha ? c[3].Extract(v) : 255u;
    StorePixel(out + 4 * i,
               (a << 24) | (c[2].Extract(v) << 16) | (c[1].Extract(v) << 8) | c[0].Extract(v));
  }
}

void BitmapDecoder::Convert24(const BitmapDecoder& self, const uint8_t* row, uint8_t* out) {
  const int32_t width = self.header_.biWidth;
  // Each load takes one byte too many, which the OR overwrites with 255. With width 4 the row is
  // 12 bytes and the last load covers bytes 9 to 12, hence the spare bytes in rowBuffer_.
  for (int32_t i = 0; i < width; ++i) StorePixel(out + 4 * i, LoadWord(row + 3 * i) | kOpaque);
}

// row and out may be the same buffer, so v must be read before the store.
void BitmapDecoder::ConvertMasked32(const BitmapDecoder& self, const uint8_t* row, uint8_t* out) {
  const int32_t width = self.header_.biWidth;
  const Channel* c = self.channels_;
  const AlphaSource alpha = self.alphaSource_;
  for (int32_t i = 0; i < width; ++i) {
    const uint32_t v = LoadLe32(row + 4 * i);
    uint32_t a = 255;
    if (alpha == AlphaSource::Mask) a = c[3].Extract(v);
    if (alpha == AlphaSource::FourthByte) a = v >> 24;
    StorePixel(out + 4 * i,
               (a << 24) | (c[2].Extract(v) << 16) | (c[1].Extract(v) << 8) | c[0].Extract(v));
  }
}

}  // namespace vx
