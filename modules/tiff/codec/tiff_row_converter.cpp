/*
 * Turns rows of decoded samples into 8-bit B, G, R, A pixels. Convert takes interleaved samples
 * and ConvertPlanes one row per used plane; both usually unpack to one byte per sample in scratch_
 * and then compose by colour model. Contiguous 8-bit rows skip the unpacking, and 16-bit CMYK goes
 * through wide_ at full depth instead. The two buffers are kept from row to row, so calls on one
 * converter must not overlap.
 */
#include "tiff/codec/tiff_row_converter.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace vx {

namespace {

// Rounds to the nearest: 65535 gives 255, and 32768 gives (8355840 + 32767) / 65535 = 128.
uint8_t Reduce16(uint16_t v) { return static_cast<uint8_t>((uint32_t{v} * 255 + 32767) / 65535); }

uint8_t FromFloat(float v) {
  if (!(v > 0.0f)) return 0;  // NaN too
  if (v >= 1.0f) return 255;
  return static_cast<uint8_t>(std::lround(v * 255.0f));
}

// Colour c with premultiplied alpha a back to straight colour, rounded.
uint8_t Unpremultiply(uint8_t c, uint8_t a) {
  // Alpha 0 would divide by zero, and 255 changes nothing. Otherwise 64 at alpha 128 becomes
  // (16320 + 64) / 128 = 128.
  if (a == 0 || a == 255) return c;
  const uint32_t v = (uint32_t{c} * 255 + a / 2) / a;
  // A colour greater than its alpha would pass 255 and wrap in the cast: 200 at alpha 100 gives
  // 510.
  return static_cast<uint8_t>(v > 255 ? 255 : v);
}

uint8_t InkToLight(uint8_t ink, uint8_t black) {
  // The light that ink and black each let through, multiplied and rounded: 51 and 51 give (204 *
  // 204 + 127) / 255 = 163.
  return static_cast<uint8_t>(((255 - ink) * (255 - black) + 127) / 255);
}

struct Alpha {
  int32_t index;  // -1: opaque
  bool associated;
  uint8_t Of(const uint8_t* s) const { return index < 0 ? 255 : s[index]; }
  uint8_t Straight(uint8_t c, uint8_t a) const { return associated ? Unpremultiply(c, a) : c; }
};

void ComposeGray(const uint8_t* s, uint32_t stride, uint32_t count, uint8_t* out, Alpha alpha,
                 bool minIsWhite) {
  for (uint32_t i = 0; i < count; ++i, s += stride, out += 4) {
    const uint8_t a = alpha.Of(s);
    uint8_t g = minIsWhite ? static_cast<uint8_t>(255 - s[0]) : s[0];
    g = alpha.Straight(g, a);
    out[0] = out[1] = out[2] = g;
    out[3] = a;
  }
}

void ComposePalette(const uint8_t* s, uint32_t stride, uint32_t count, uint8_t* out, Alpha alpha,
                    const TiffLayout& l) {
  for (uint32_t i = 0; i < count; ++i, s += stride, out += 4) {
    const uint32_t entry = l.palette[s[0]];  // indices have the map's bits: always inside it
    std::memcpy(out, &entry, 4);
    out[3] = alpha.Of(s);
  }
}

void ComposeRgb(const uint8_t* s, uint32_t stride, uint32_t count, uint8_t* out, Alpha alpha) {
  if (alpha.index < 0) {
    for (uint32_t i = 0; i < count; ++i, s += stride, out += 4) {
      out[0] = s[2];
      out[1] = s[1];
      out[2] = s[0];
      out[3] = 255;
    }
    return;
  }
  for (uint32_t i = 0; i < count; ++i, s += stride, out += 4) {
    const uint8_t a = s[alpha.index];
    out[0] = alpha.Straight(s[2], a);
    out[1] = alpha.Straight(s[1], a);
    out[2] = alpha.Straight(s[0], a);
    out[3] = a;
  }
}

void ComposeCmyk(const uint8_t* s, uint32_t stride, uint32_t count, uint8_t* out, Alpha alpha) {
  for (uint32_t i = 0; i < count; ++i, s += stride, out += 4) {
    const uint8_t a = alpha.Of(s);
    // Each ink takes away one light, yellow the blue, magenta the green and cyan the red, hence
    // the reversed order of samples.
    out[0] = alpha.Straight(InkToLight(s[2], s[3]), a);
    out[1] = alpha.Straight(InkToLight(s[1], s[3]), a);
    out[2] = alpha.Straight(InkToLight(s[0], s[3]), a);
    out[3] = a;
  }
}

// 16-bit CMYK is turned into RGB before it is reduced, so that only one rounding falls on it.
void ComposeCmyk16(const uint16_t* s, uint32_t stride, uint32_t count, uint8_t* out, Alpha alpha) {
  for (uint32_t i = 0; i < count; ++i, s += stride, out += 4) {
    const uint8_t a = alpha.index < 0 ? 255 : Reduce16(s[alpha.index]);
    const uint32_t light = 65535 - s[3];
    for (int c = 0; c < 3; ++c) {
      // The largest sum, 65535 * 65535 + 32767 = 4294868992, still fits in uint32_t.
      const uint32_t v = ((65535 - uint32_t{s[2 - c]}) * light + 32767) / 65535;
      out[c] = alpha.Straight(Reduce16(static_cast<uint16_t>(v)), a);
    }
    out[3] = a;
  }
}

// The value of the sample at index i of a run of bits-wide samples, most significant first.
uint32_t PackedSample(const uint8_t* src, uint64_t i, int32_t bits) {
  // Holds for widths that divide 8, where no sample crosses a byte: 2-bit sample 5 starts at bit
  // 10, so byte 1 is shifted right by 8 - 2 - 2 = 4.
  const uint64_t bit = i * static_cast<uint64_t>(bits);
  return (src[bit / 8] >> (8 - bits - static_cast<int32_t>(bit % 8))) & ((1u << bits) - 1);
}

}  // namespace

TiffRowConverter::TiffRowConverter(const TiffLayout& layout) : layout_(layout) {}

// Writes one byte per sample, stride bytes apart, which serves both a whole interleaved row and
// one plane's places among the others. The scale flag matters only below 8 bits.
void TiffRowConverter::Unpack(const uint8_t* src, uint32_t count, uint8_t* dst, uint32_t stride,
                              bool scale) const {
  const int32_t bits = layout_.bits;
  if (layout_.floating) {
    for (uint32_t i = 0; i < count; ++i) {
      float v = 0;
      // libtiff hands samples over in the machine's byte order; memcpy copes with a source that is
      // not aligned for float.
      std::memcpy(&v, src + size_t{i} * 4, 4);
      dst[size_t{i} * stride] = FromFloat(v);
    }
  } else if (bits == 16) {
    for (uint32_t i = 0; i < count; ++i) {
      uint16_t v = 0;
      std::memcpy(&v, src + size_t{i} * 2, 2);
      dst[size_t{i} * stride] = Reduce16(v);
    }
  } else if (bits == 8) {
    for (uint32_t i = 0; i < count; ++i) dst[size_t{i} * stride] = src[i];
  } else {
    // The division is exact for the packed widths, 255, 85 and 17 for 1, 2 and 4 bits, so a 2-bit
    // 2 becomes 170.
    const uint32_t factor = scale ? 255 / ((1u << bits) - 1) : 1;
    for (uint32_t i = 0; i < count; ++i) {
      dst[size_t{i} * stride] = static_cast<uint8_t>(PackedSample(src, i, bits) * factor);
    }
  }
}

// Expects one byte per sample. The stride may count all samples or just the used ones: alpha
// directly follows the colour, so alphaIndex holds for both.
void TiffRowConverter::Compose(const uint8_t* samples, uint32_t stride, uint32_t count,
                               uint8_t* out) const {
  const Alpha alpha{layout_.alphaIndex, layout_.associated};
  switch (layout_.model) {
    case ColourModel::Gray:
      ComposeGray(samples, stride, count, out, alpha, layout_.minIsWhite);
      break;
    case ColourModel::Palette:
      ComposePalette(samples, stride, count, out, alpha, layout_);
      break;
    case ColourModel::Rgb:
      ComposeRgb(samples, stride, count, out, alpha);
      break;
    case ColourModel::Cmyk:
      ComposeCmyk(samples, stride, count, out, alpha);
      break;
  }
}

bool TiffRowConverter::Wide() const {
  return layout_.model == ColourModel::Cmyk && layout_.bits == 16 && !layout_.floating;
}

void TiffRowConverter::ComposeWide(uint32_t stride, uint32_t count, uint8_t* out) const {
  ComposeCmyk16(wide_.data(), stride, count, out, Alpha{layout_.alphaIndex, layout_.associated});
}

void TiffRowConverter::Convert(const uint8_t* samples, uint32_t count, uint8_t* out) {
  const auto perPixel = static_cast<uint32_t>(layout_.samples);
  if (Wide()) {
    // Grows but does not shrink, so a narrower tile at the right edge reuses the buffer.
    wide_.resize(std::max(wide_.size(), size_t{count} * perPixel));
    std::memcpy(wide_.data(), samples, size_t{count} * perPixel * 2);
    ComposeWide(perPixel, count, out);
    return;
  }
  if (layout_.bits == 8 && !layout_.floating) {
    Compose(samples, perPixel, count, out);
    return;
  }
  const size_t total = size_t{count} * perPixel;
  if (scratch_.size() < total) scratch_.resize(total);
  // Alpha is scaled as any sample is; a palette index is not.
  const bool scale = layout_.model != ColourModel::Palette;
  Unpack(samples, count * perPixel, scratch_.data(), 1, scale);
  // Unpack left this alpha unscaled along with the index, so it is read again from the packed
  // source: a 4-bit 8 becomes 8 * 255 / 15 = 136.
  if (!scale && layout_.alphaIndex >= 0 && layout_.bits < 8) {
    for (uint32_t i = 0; i < count; ++i) {
      const uint64_t at = uint64_t{i} * perPixel + static_cast<uint64_t>(layout_.alphaIndex);
      scratch_[at] = static_cast<uint8_t>(PackedSample(samples, at, layout_.bits) * 255 /
                                          ((1u << layout_.bits) - 1));
    }
  }
  Compose(scratch_.data(), perPixel, count, out);
}

void TiffRowConverter::ConvertPlanes(const uint8_t* const* planes, uint32_t count, uint8_t* out) {
  const auto used = static_cast<uint32_t>(layout_.UsedSamples());
  if (Wide()) {
    wide_.resize(std::max(wide_.size(), size_t{count} * used));
    for (uint32_t s = 0; s < used; ++s) {
      for (uint32_t i = 0; i < count; ++i)
        std::memcpy(&wide_[size_t{i} * used + s], planes[s] + size_t{i} * 2, 2);
    }
    ComposeWide(used, count, out);
    return;
  }
  const size_t total = size_t{count} * used;
  if (scratch_.size() < total) scratch_.resize(total);
  for (uint32_t s = 0; s < used; ++s) {
    // Plane 0 of a palette page holds the indices; its alpha plane is unpacked separately and can
    // be scaled right here.
    const bool scale = layout_.model != ColourModel::Palette || s != 0;
    // Plane s fills byte s of each pixel: with three planes, pixel 2 of plane 1 lands at 2 * 3 + 1
    // = 7.
    Unpack(planes[s], count, scratch_.data() + s, used, scale);
  }
  Compose(scratch_.data(), used, count, out);
}

}  // namespace vx
