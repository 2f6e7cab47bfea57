/*
 * Converts pixels to sRGB through their embedded profile: whether it suits grey picks the layout
 * the transform reads, and without a transform the pixels stay untouched.
 */
#include "tools/srgb_conversion.h"

#include "core/metadata/color_transform.h"
#include "core/metadata/icc_profile.h"

namespace cli {

bool ConvertToSrgb(uint8_t* pixels, uint64_t count, const vx::Bytes& profile) {
  const bool grey = vx::IccProfileSuits(profile, true);
  const auto transform =
      vx::ColorTransform::ToSrgb(profile, grey ? vx::PixelLayout::GreyBgra : vx::PixelLayout::Bgra);
  if (!transform) return false;
  transform->Convert(pixels, static_cast<size_t>(count));
  return true;
}

}  // namespace cli
