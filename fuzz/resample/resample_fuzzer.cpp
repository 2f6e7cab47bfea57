// The --fit resampler over sizes and pixels taken from the input: any picture of up to 2^20
// pixels into any size no larger, reductions of a thousand and more included. libswscale is not
// built with the sanitizers, so the output has guard bytes on both sides. An opaque picture must
// come out opaque.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "tools/resampler.h"

namespace {

constexpr size_t kGuard = 4096;
constexpr uint8_t kMark = 0xA5;

constexpr int64_t kMaxPixels = int64_t{1} << 20;

int32_t Side(const uint8_t* p) { return 1 + ((p[0] | (p[1] << 8)) & 0x0FFF); }

// A side of 1 to from, spread by the byte.
int32_t Smaller(int32_t from, uint8_t byte) {
  return 1 + static_cast<int32_t>(int64_t{from - 1} * byte / 255);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 7) return 0;
  const int32_t fromWidth = Side(data);
  const int32_t fromHeight = Side(data + 2);
  if (int64_t{fromWidth} * fromHeight > kMaxPixels) return 0;
  const int32_t toWidth = Smaller(fromWidth, data[4]);
  const int32_t toHeight = Smaller(fromHeight, data[5]);
  const bool opaque = (data[6] & 1) != 0;
  const uint8_t* pixels = data + 7;
  const size_t count = size - 7;
  std::vector<uint8_t> from(static_cast<size_t>(fromWidth) * static_cast<size_t>(fromHeight) * 4);
  for (size_t i = 0; i < from.size(); ++i) {
    from[i] = count > 0 ? pixels[i % count] : static_cast<uint8_t>(i);
    if (opaque && i % 4 == 3) from[i] = 255;
  }
  const size_t bytes = static_cast<size_t>(toWidth) * static_cast<size_t>(toHeight) * 4;
  std::vector<uint8_t> guarded(bytes + 2 * kGuard, kMark);
  uint8_t* to = guarded.data() + kGuard;
  std::vector<uint8_t> scratch(cli::Resampler::ScratchBytes(fromWidth, toWidth, toHeight));
  cli::Resampler resampler;
  const bool scaled =
      resampler.Scale(from.data(), fromWidth, fromHeight, to, toWidth, toHeight, scratch.data());
  for (size_t i = 0; i < kGuard; ++i)
    if (guarded[i] != kMark || guarded[kGuard + bytes + i] != kMark) std::abort();
  if (scaled && opaque) {
    for (size_t i = 3; i < bytes; i += 4)
      if (to[i] != 255) std::abort();
  }
  return 0;
}
