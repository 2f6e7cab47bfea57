#include "export/tga/targa_encoder.h"

#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__)
#include <tmmintrin.h>
#endif

#include "core/checked.h"
#include "platform/clock.h"

namespace vx {

namespace {
// The dither table twice over, so that up to 64 consecutive phases starting anywhere are one
// contiguous slice.
struct DoubledDitherTable {
  uint8_t d[128];
  DoubledDitherTable() {
    for (int i = 0; i < 128; ++i) d[i] = static_cast<uint8_t>(DitherTable[i % 64]);
  }
};
const DoubledDitherTable kDoubled;

inline uint32_t Channel5(uint32_t c, uint32_t d) {
  const uint32_t s = (c + d) >> 3;  // at most 32, which saturates to 31
  return s > 31 ? 31 : s;
}

inline void Reduce555Scalar(const uint8_t* pixels, const uint8_t* d, uint32_t count, uint8_t* out) {
  for (uint32_t k = 0; k < count; ++k) {
    const uint8_t* p = pixels + 4 * k;
    const uint32_t w =
        (Channel5(p[2], d[k]) << 10) | (Channel5(p[1], d[k]) << 5) | Channel5(p[0], d[k]);
    out[2 * k] = static_cast<uint8_t>(w);
    out[2 * k + 1] = static_cast<uint8_t>(w >> 8);
  }
}

#if defined(__SSE2__)
// Two pixels' B, G, R, A as 16-bit lanes plus their offsets, to (b | g << 5) and (r << 10)
// per pixel as 32-bit lanes.
inline __m128i HalfWords(__m128i pixels16, __m128i offsets16) {
  const __m128i weights = _mm_setr_epi16(1, 32, 1024, 0, 1, 32, 1024, 0);
  __m128i s = _mm_srli_epi16(_mm_add_epi16(pixels16, offsets16), 3);
  s = _mm_min_epi16(s, _mm_set1_epi16(31));
  return _mm_madd_epi16(s, weights);
}

// Four pixels to four 32-bit 5-5-5 words.
inline __m128i FourWords(__m128i pixels, __m128i offsets) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i lo = HalfWords(_mm_unpacklo_epi8(pixels, zero), _mm_unpacklo_epi8(offsets, zero));
  const __m128i hi = HalfWords(_mm_unpackhi_epi8(pixels, zero), _mm_unpackhi_epi8(offsets, zero));
  return _mm_madd_epi16(_mm_packs_epi32(lo, hi), _mm_set1_epi16(1));
}

// Eight pixels at a time; the words are at most 0x7FFF, so the signed packing keeps them.
inline void Reduce555Simd(const uint8_t* pixels, const uint8_t* d, uint32_t count, uint8_t* out) {
  uint32_t k = 0;
  for (; k + 8 <= count; k += 8) {
    const __m128i d8 = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(d + k));
    const __m128i d2 = _mm_unpacklo_epi8(d8, d8);      // each offset twice
    const __m128i first = _mm_unpacklo_epi16(d2, d2);  // pixels 0-3, each offset four times
    const __m128i second = _mm_unpackhi_epi16(d2, d2);
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pixels + 4 * k));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pixels + 4 * k + 16));
    const __m128i words = _mm_packs_epi32(FourWords(a, first), FourWords(b, second));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 2 * k), words);
  }
  Reduce555Scalar(pixels + 4 * k, d + k, count - k, out + 2 * k);
}
#endif

#if defined(__x86_64__)
// Four pixels a step: 16 bytes shuffled to 12, stored as 16 with the last 4 overwritten by the
// next step (the row buffer has 4 bytes of room past the packed row).
__attribute__((target("ssse3"))) void PackBgrSsse3(const uint8_t* pixels, uint32_t count,
                                                   uint8_t* out) {
  const __m128i order = _mm_setr_epi8(0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1);
  uint32_t i = 0;
  for (; i + 4 <= count; i += 4) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pixels + 4 * i));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 3 * i), _mm_shuffle_epi8(v, order));
  }
  for (; i < count; ++i) std::memcpy(out + 3 * i, pixels + 4 * i, 4);
}

const bool kHasSsse3 = (__builtin_cpu_init(), __builtin_cpu_supports("ssse3"));
#endif
}  // namespace

void TargaEncoder::Initialize(const TargaHeader& header) {
  phase_ = DitherPhase::FromMilliseconds(CurrentMilliseconds());
  header_ = header;
  rowBuffer_.reset(new uint8_t[static_cast<size_t>(PixelRowBytes(header.width)) + 4]);
  if (header.colorMapType > 1) throw ERR_BAD_FORMAT;
  depth_ = header.pixelDepth;
}

int32_t TargaEncoder::Write(const uint8_t* buffer, int32_t length) {
  if (buffer == nullptr || length < 0) throw ERR_BAD_BUFFER;
  if (length % 4 != 0 || length / 4 != header_.width) throw ERR_BAD_ARGUMENT;
  if (next() == nullptr) throw ERR_BAD_ARGUMENT;
  const uint32_t width = header_.width;
  switch (depth_) {
    case 16:
      Reduce555(buffer, width);
      WriteExactly(*next(), rowBuffer_.get(), static_cast<int32_t>(width * 2));
      break;
    case 24:
      PackBgr(buffer, width);
      WriteExactly(*next(), rowBuffer_.get(), static_cast<int32_t>(width * 3));
      break;
    case 32:
      WriteExactly(*next(), buffer, length);
      break;
    default:
      throw ERR_UNSUPPORTED;
  }
  return length;
}

// The dithered reduction in slices of at most 64 pixels, each taking its offsets from one
// contiguous run of the doubled table; the phase carries on into the next row.
void TargaEncoder::Reduce555(const uint8_t* pixels, uint32_t count) {
  uint8_t* out = rowBuffer_.get();
  uint32_t phase = static_cast<uint32_t>(phase_.value());
  while (count > 0) {
    const uint32_t slice = count < 64 ? count : 64;
#if defined(__SSE2__)
    Reduce555Simd(pixels, kDoubled.d + phase, slice, out);
#else
    Reduce555Scalar(pixels, kDoubled.d + phase, slice, out);
#endif
    phase = (phase + slice) & 63;
    pixels += 4 * slice;
    out += 2 * slice;
    count -= slice;
  }
  phase_ = DitherPhase(static_cast<int32_t>(phase));
}

// Whole 4-byte stores, each pixel's fourth byte overwritten by the next pixel; the row buffer
// has room for the last store.
void TargaEncoder::PackBgr(const uint8_t* pixels, uint32_t count) {
  uint8_t* out = rowBuffer_.get();
#if defined(__x86_64__)
  if (kHasSsse3) {
    PackBgrSsse3(pixels, count, out);
    return;
  }
#endif
  for (uint32_t i = 0; i < count; ++i) std::memcpy(out + 3 * i, pixels + 4 * i, 4);
}

}  // namespace vx
