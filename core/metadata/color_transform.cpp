/*
 * Turns an embedded colour profile into a Little CMS transform and runs pixels through it. ToSrgb
 * opens both profiles in a private context, checks that the source describes the colour space the
 * layout calls for, and hands context and transform to the new object, whose destructor frees
 * them. Convert only reads that state, so one object can serve successive runs of pixels.
 */
#include "core/metadata/color_transform.h"

#include <lcms2.h>

#include <climits>
#include <cstring>

namespace vx {

namespace {

void Silent(cmsContext, cmsUInt32Number, const char*) {}

// One grey byte, then three bytes to step over: the grey value is read from the blue sample, which
// equals green and red in this layout.
constexpr cmsUInt32Number kGreyInBgra =
    COLORSPACE_SH(PT_GRAY) | CHANNELS_SH(1) | BYTES_SH(1) | EXTRA_SH(3);

cmsUInt32Number InputFormat(PixelLayout layout) {
  switch (layout) {
    case PixelLayout::Cmyk:
      return TYPE_CMYK_8;
    case PixelLayout::InvertedCmyk:
      return TYPE_CMYK_8_REV;
    case PixelLayout::GreyBgra:
      return kGreyInBgra;
    case PixelLayout::Bgra:
      break;
  }
  return TYPE_BGRA_8;
}

cmsColorSpaceSignature SpaceOf(PixelLayout layout) {
  switch (layout) {
    case PixelLayout::Cmyk:
    case PixelLayout::InvertedCmyk:
      return cmsSigCmykData;
    case PixelLayout::GreyBgra:
      return cmsSigGrayData;
    case PixelLayout::Bgra:
      break;
  }
  return cmsSigRgbData;
}

}  // namespace

ColorTransform::~ColorTransform() {
  // The transform was created in the context, so it has to go before the context does.
  if (transform_ != nullptr) cmsDeleteTransform(static_cast<cmsHTRANSFORM>(transform_));
  if (context_ != nullptr) cmsDeleteContext(static_cast<cmsContext>(context_));
}

std::unique_ptr<ColorTransform> ColorTransform::ToSrgb(const Bytes& profile, PixelLayout layout) {
  if (profile.empty() || profile.size() > UINT_MAX) return nullptr;
  // A context of its own, so that no message of Little CMS reaches the host's streams.
  cmsContext context = cmsCreateContext(nullptr, nullptr);
  if (context == nullptr) return nullptr;
  cmsSetLogErrorHandlerTHR(context, Silent);
  cmsHPROFILE source = cmsOpenProfileFromMemTHR(context, profile.data(),
                                                static_cast<cmsUInt32Number>(profile.size()));
  cmsHPROFILE srgb = cmsCreate_sRGBProfileTHR(context);
  cmsHTRANSFORM transform = nullptr;
  if (source != nullptr && srgb != nullptr && cmsGetColorSpace(source) == SpaceOf(layout)) {
    transform = cmsCreateTransformTHR(context, source, InputFormat(layout), srgb, TYPE_BGRA_8,
                                      INTENT_PERCEPTUAL, 0);
  }
  // A finished transform no longer needs its profiles, so they are closed on success and failure
  // alike.
  if (source != nullptr) cmsCloseProfile(source);
  if (srgb != nullptr) cmsCloseProfile(srgb);
  if (transform == nullptr) {
    cmsDeleteContext(context);
    return nullptr;
  }
  const bool opaque = layout == PixelLayout::Cmyk || layout == PixelLayout::InvertedCmyk;
  return std::unique_ptr<ColorTransform>(new ColorTransform(context, transform, opaque));
}

void ColorTransform::Convert(uint8_t* pixels, size_t count) const {
  // Input and output pixels are both four bytes, so Little CMS may work in place.
  while (count > 0) {
    // The count parameter has 32 bits; a slice of at most 1073741823 pixels keeps its byte count
    // within 32 bits too.
    const size_t n = count > UINT_MAX / 4 ? UINT_MAX / 4 : count;
    cmsDoTransform(static_cast<cmsHTRANSFORM>(transform_), pixels, pixels,
                   static_cast<cmsUInt32Number>(n));
    // The transform leaves the fourth byte alone, and for CMYK that byte still holds the K sample,
    // which would otherwise pass for alpha.
    if (opaque_) {
      for (size_t i = 0; i < n; ++i) pixels[4 * i + 3] = 255;
    }
    pixels += 4 * n;
    count -= n;
  }
}

}  // namespace vx
