/*
 * Vets ICC profile bytes and reads their description through Little CMS. The header's length, and
 * where pixels are concerned its signature and colour space, are checked on the bytes alone before
 * the library is asked to parse anything. The profiles opened here live inside a short-lived
 * private context that has to outlive them.
 */
#include "core/metadata/icc_profile.h"

#include <lcms2.h>

#include <cstring>
#include <limits>
#include <memory>
#include <type_traits>

#include "core/metadata/color_transform.h"

namespace vx {

namespace {

constexpr size_t kIccHeaderSize = 128;

void Silent(cmsContext, cmsUInt32Number, const char*) {}

struct ContextRelease {
  void operator()(cmsContext c) const { cmsDeleteContext(c); }
};
struct ProfileRelease {
  void operator()(cmsHPROFILE p) const { cmsCloseProfile(p); }
};
using ContextPtr = std::unique_ptr<std::remove_pointer_t<cmsContext>, ContextRelease>;
using ProfilePtr = std::unique_ptr<void, ProfileRelease>;

// Big-endian length from the first four header bytes, so 00 00 02 0C reads as 524. The caller must
// have checked that those bytes exist.
uint32_t DeclaredSize(const Bytes& p) {
  return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
}

// A context of its own, so that no message of Little CMS reaches the host's streams.
ContextPtr SilentContext() {
  ContextPtr context(cmsCreateContext(nullptr, nullptr));
  if (context) cmsSetLogErrorHandlerTHR(context.get(), Silent);
  return context;
}

ProfilePtr Open(cmsContext context, const Bytes& profile) {
  // The size test comes before DeclaredSize, which indexes without checking. Bytes beyond the
  // declared length are tolerated here, whereas IccProfileSuits demands an exact match.
  if (context == nullptr || profile.size() < kIccHeaderSize ||
      profile.size() > std::numeric_limits<cmsUInt32Number>::max() ||
      DeclaredSize(profile) > profile.size() || DeclaredSize(profile) < kIccHeaderSize) {
    return nullptr;
  }
  return ProfilePtr(cmsOpenProfileFromMemTHR(context, profile.data(),
                                             static_cast<cmsUInt32Number>(profile.size())));
}

}  // namespace

bool IccProfileSuits(const Bytes& profile, bool grey) {
  constexpr size_t kColorSpaceAt = 16;
  constexpr size_t kSignatureAt = 36;
  if (profile.size() < kIccHeaderSize || DeclaredSize(profile) != profile.size()) return false;
  const auto at = [&](size_t offset, const char* text) {
    return std::memcmp(profile.data() + offset, text, 4) == 0;
  };
  return at(kSignatureAt, "acsp") && at(kColorSpaceAt, grey ? "GRAY" : "RGB ");
}

bool IccProfileReadable(const Bytes& profile) {
  ContextPtr context = SilentContext();
  return Open(context.get(), profile) != nullptr;
}

bool IccProfileUsable(const Bytes& profile) {
  const bool grey = IccProfileSuits(profile, true);
  if (!grey && !IccProfileSuits(profile, false)) return false;
  return ColorTransform::ToSrgb(profile, grey ? PixelLayout::GreyBgra : PixelLayout::Bgra) !=
         nullptr;
}

std::string IccProfileDescription(const Bytes& profile) {
  // Declared before the profile and so destroyed after it: the profile must be closed while its
  // context still exists.
  ContextPtr context = SilentContext();
  ProfilePtr opened = Open(context.get(), profile);
  if (!opened) return {};
  const cmsUInt32Number needed =
      cmsGetProfileInfoASCII(opened.get(), cmsInfoDescription, "en", "US", nullptr, 0);
  // The count includes the terminating zero, so 1 means an empty description.
  if (needed <= 1) return {};
  std::string text(needed, '\0');
  cmsGetProfileInfoASCII(opened.get(), cmsInfoDescription, "en", "US", text.data(), needed);
  text.resize(text.find('\0') == std::string::npos ? text.size() : text.find('\0'));
  return text;
}

}  // namespace vx
