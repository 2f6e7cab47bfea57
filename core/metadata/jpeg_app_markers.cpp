/*
 * Adds and strips the signatures that tell one APP1 payload from another, and converts between
 * JFIF densities and whole pixels per metre. Both extractors go through AfterSignature and both
 * builders through WithSignature, differing only in the signature and limit they pass. Refused
 * input comes back as an empty block. No state is kept, so the calls need no order.
 */
#include "core/metadata/jpeg_app_markers.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace vx {

namespace {

constexpr double kMetresPerInch = 0.0254;

Bytes AfterSignature(const uint8_t* data, size_t size, const void* signature, size_t length) {
  // The size is tested before the comparison, so a short marker is not read past its end; a
  // signature with nothing after it also gives an empty block.
  if (data == nullptr || size <= length || std::memcmp(data, signature, length) != 0) return {};
  return Bytes(data + length, data + size);
}

Bytes WithSignature(const Bytes& block, const void* signature, size_t length, size_t max) {
  if (block.empty() || block.size() > max) return {};
  Bytes out(length + block.size());
  std::memcpy(out.data(), signature, length);
  std::memcpy(out.data() + length, block.data(), block.size());
  return out;
}

// Stays within 16 bits and off zero, which would read back as no resolution: 1 pixel per metre is
// 0.0254 per inch, rounds to 0 and is stored as 1.
uint16_t ClampDensity(double value) {
  return static_cast<uint16_t>(std::clamp(std::lround(value), 1L, 65535L));
}

}  // namespace

Bytes ExifFromApp1(const uint8_t* data, size_t size) {
  return AfterSignature(data, size, kExifApp1Signature, sizeof(kExifApp1Signature));
}

Bytes XmpFromApp1(const uint8_t* data, size_t size) {
  return AfterSignature(data, size, kXmpApp1Signature, sizeof(kXmpApp1Signature));
}

Bytes ExifApp1(const Bytes& exif) {
  return WithSignature(exif, kExifApp1Signature, sizeof(kExifApp1Signature), kExifInApp1Max);
}

Bytes XmpApp1(const Bytes& xmp) {
  return WithSignature(xmp, kXmpApp1Signature, sizeof(kXmpApp1Signature), kXmpInApp1Max);
}

Resolution ResolutionFromJfif(const JfifDensity& d) {
  if (d.x == 0 || d.y == 0) return {};
  if (d.unit == 1) {
    return {static_cast<int32_t>(std::lround(d.x / kMetresPerInch)),
            static_cast<int32_t>(std::lround(d.y / kMetresPerInch))};
  }
  if (d.unit == 2) return {d.x * 100, d.y * 100};
  return {};
}

JfifDensity JfifFromResolution(const Resolution& r) {
  if (!r.Known()) return {};
  const JfifDensity perInch = {1, ClampDensity(r.xPixelsPerMeter * kMetresPerInch),
                               ClampDensity(r.yPixelsPerMeter * kMetresPerInch)};
  // 2835 per metre rounds to 72 per inch, which converts back to 2835 and is kept. 3000 rounds to
  // 76, which converts back to 2992, so it falls through and is stored as 30 per centimetre.
  if (ResolutionFromJfif(perInch) == r) return perInch;
  if (r.xPixelsPerMeter % 100 == 0 && r.yPixelsPerMeter % 100 == 0 &&
      r.xPixelsPerMeter / 100 <= 65535 && r.yPixelsPerMeter / 100 <= 65535) {
    return {2, static_cast<uint16_t>(r.xPixelsPerMeter / 100),
            static_cast<uint16_t>(r.yPixelsPerMeter / 100)};
  }
  return perInch;
}

}  // namespace vx
