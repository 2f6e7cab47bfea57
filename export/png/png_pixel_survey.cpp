#include "export/png/png_pixel_survey.h"

#include <cstring>

namespace vx {

namespace {

// Pixels per block between the checks for an early end; each block is a loop without a
// branch, which the compiler turns into vector instructions.
constexpr size_t kBlock = 4096;

struct Accumulator {
  uint32_t all = 0xFFFFFFFFu;  // AND of every pixel: its top byte is 255 only if all are opaque
  uint32_t diff = 0;           // OR of blue ^ green and green ^ red of every pixel
};

void Accumulate(const uint8_t* pixels, size_t count, Accumulator& a) {
  uint32_t all = a.all;
  uint32_t diff = a.diff;
  for (size_t i = 0; i < count; ++i) {
    uint32_t p = 0;
    std::memcpy(&p, pixels + 4 * i, 4);
    all &= p;
    diff |= (p ^ (p >> 8)) & 0xFFFFu;
  }
  a.all = all;
  a.diff = diff;
}

}  // namespace

PixelSurvey SurveyPixels(const uint8_t* pixels, size_t count) {
  Accumulator a;
  for (size_t start = 0; start < count; start += kBlock) {
    const size_t n = count - start < kBlock ? count - start : kBlock;
    Accumulate(pixels + 4 * start, n, a);
    if (a.diff != 0 && (a.all >> 24) != 0xFFu) break;
  }
  return PixelSurvey{a.diff == 0, (a.all >> 24) == 0xFFu};
}

}  // namespace vx
