#include "core/pixel.h"

#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__)
#include <tmmintrin.h>
#endif

#include "core/byte_order.h"

namespace vx {

const int32_t DitherTable[64] = {
    7, 1, 6, 0, 5, 3, 4, 0,  //
    3, 3, 2, 4, 3, 2, 2, 4,  //
    1, 5, 7, 0, 6, 1, 7, 1,  //
    2, 4, 2, 5, 2, 3, 5, 5,  //
    7, 1, 7, 3, 7, 1, 6, 0,  //
    3, 4, 2, 4, 2, 5, 1, 3,  //
    6, 3, 7, 0, 6, 2, 7, 1,  //
    1, 4, 3, 5, 2, 4, 3, 5,  //
};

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

void Reduce555Scalar(const uint8_t* pixels, const uint8_t* d, uint32_t count, uint8_t* out) {
  for (uint32_t k = 0; k < count; ++k) {
    const uint8_t* p = pixels + 4 * k;
    const uint32_t w =
        (Channel5(p[2], d[k]) << 10) | (Channel5(p[1], d[k]) << 5) | Channel5(p[0], d[k]);
    StoreLe16(out + 2 * k, static_cast<uint16_t>(w));
  }
}

#if defined(__SSE2__)
// Four pixels to four 32-bit 5-5-5 words. The offset is added to each channel with unsigned
// saturation, so that a sum past 255 stays 255, whose top five bits are 31, exactly the
// clamp of Channel5; the top five bits of blue, green and red then go to bits 0, 5 and 10.
inline __m128i FourWords(__m128i pixels, __m128i offsets) {
  const __m128i v = _mm_adds_epu8(pixels, offsets);
  const __m128i blue = _mm_and_si128(_mm_srli_epi32(v, 3), _mm_set1_epi32(0x001F));
  const __m128i green = _mm_and_si128(_mm_srli_epi32(v, 6), _mm_set1_epi32(0x03E0));
  const __m128i red = _mm_and_si128(_mm_srli_epi32(v, 9), _mm_set1_epi32(0x7C00));
  return _mm_or_si128(_mm_or_si128(blue, green), red);
}

// Eight pixels at a time; the words are at most 0x7FFF, so the signed packing keeps them.
void Reduce555Simd(const uint8_t* pixels, const uint8_t* d, uint32_t count, uint8_t* out) {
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
// next step.
__attribute__((target("ssse3"))) void PackBgrSsse3(const uint8_t* pixels, int32_t count,
                                                   uint8_t* out) {
  const __m128i order = _mm_setr_epi8(0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1);
  int32_t i = 0;
  for (; i + 4 <= count; i += 4) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pixels + 4 * i));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 3 * i), _mm_shuffle_epi8(v, order));
  }
  for (; i < count; ++i) std::memcpy(out + 3 * i, pixels + 4 * i, 4);
}

const bool kHasSsse3 = (__builtin_cpu_init(), __builtin_cpu_supports("ssse3"));
#endif

}  // namespace

// The reduction in slices of at most 64 pixels, each taking its offsets from one contiguous
// run of the doubled table; the phase carries on into the next row.
void DitherPhase::ReduceRow(const uint8_t* pixels, int32_t count, uint8_t* out) {
  uint32_t phase = static_cast<uint32_t>(phase_);
  uint32_t left = count > 0 ? static_cast<uint32_t>(count) : 0;
  while (left > 0) {
    const uint32_t slice = left < 64 ? left : 64;
#if defined(__SSE2__)
    Reduce555Simd(pixels, kDoubled.d + phase, slice, out);
#else
    Reduce555Scalar(pixels, kDoubled.d + phase, slice, out);
#endif
    phase = (phase + slice) & 63;
    pixels += 4 * slice;
    out += 2 * slice;
    left -= slice;
  }
  phase_ = static_cast<int32_t>(phase);
}

// Whole 4-byte stores, each pixel's fourth byte overwritten by the next pixel's.
void PackBgrRow(const uint8_t* pixels, int32_t count, uint8_t* out) {
#if defined(__x86_64__)
  if (kHasSsse3) {
    PackBgrSsse3(pixels, count, out);
    return;
  }
#endif
  for (int32_t i = 0; i < count; ++i) std::memcpy(out + 3 * i, pixels + 4 * i, 4);
}

bool IsReadableFormat(const FormatEntry* table, FormatCode code) {
  for (;; ++table) {
    if (table->code == code || table->code == FORMAT_UNSUPPORTED) return (table->flags & 1) != 0;
  }
}

}  // namespace vx
