// The metadata blocks a file can carry, on arbitrary bytes: the first byte picks an EXIF block
// (read, orientation, rewritten) or a colour profile (checked, described); the rest is the
// block. A rewritten EXIF block must read back with the orientation it was given, or be empty.
#include <cstdint>
#include <cstdlib>

#include "core/metadata/exif_block.h"
#include "core/metadata/icc_profile.h"
#include "core/metadata/jpeg_app_markers.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const vx::Bytes block(data + 1, data + size);
  if (data[0] % 2 == 0) {
    const int32_t orientation = vx::ExifOrientation(block);
    if (orientation < 1 || orientation > 8) std::abort();
    const bool readable = vx::ExifBlockReadable(block);
    const int32_t wanted = 1 + data[0] / 2 % 8;
    const vx::Bytes rewritten = vx::ExifWithOrientation(block, wanted);
    // Rewritten, a readable block says what it was told, or is dropped.
    if (readable && !rewritten.empty() && vx::ExifOrientation(rewritten) != wanted) std::abort();
    (void)vx::ExifFromApp1(vx::ExifApp1(block).data(), vx::ExifApp1(block).size());
  } else {
    if (vx::IccProfileReadable(block)) (void)vx::IccProfileDescription(block);
  }
  return 0;
}
