// ICC profiles made with Little CMS for the tests: an sRGB-like matrix profile with the given
// description, its tone curves tabulated with curvePoints entries each (0: plain gamma), which
// makes a profile of a few hundred bytes or of 100 KB and more; and a grey one.
#pragma once

#include <lcms2.h>

#include <cstdint>
#include <string>
#include <vector>

namespace vxtest {

// The profile with its description tag set, saved to bytes; the profile is closed.
inline std::vector<uint8_t> DescribedProfileBytes(cmsHPROFILE profile,
                                                  const std::string& description) {
  cmsMLU* text = cmsMLUalloc(nullptr, 1);
  cmsMLUsetASCII(text, "en", "US", description.c_str());
  cmsWriteTag(profile, cmsSigProfileDescriptionTag, text);
  cmsMLUfree(text);
  cmsUInt32Number size = 0;
  cmsSaveProfileToMem(profile, nullptr, &size);
  std::vector<uint8_t> bytes(size);
  cmsSaveProfileToMem(profile, bytes.data(), &size);
  cmsCloseProfile(profile);
  return bytes;
}

inline std::vector<uint8_t> MakeIccProfile(const std::string& description, int curvePoints) {
  cmsCIExyY white;
  cmsWhitePointFromTemp(&white, 6504);
  const cmsCIExyYTRIPLE primaries = {{0.64, 0.33, 1}, {0.30, 0.60, 1}, {0.15, 0.06, 1}};
  // Three different curves, so that the profile stores each of them.
  cmsToneCurve* curves[3] = {};
  for (int c = 0; c < 3; ++c) {
    if (curvePoints > 0) {
      std::vector<cmsUInt16Number> table(static_cast<size_t>(curvePoints));
      for (int i = 0; i < curvePoints; ++i) {
        table[static_cast<size_t>(i)] =
            static_cast<cmsUInt16Number>((65535.0 - c) * i / (curvePoints - 1));
      }
      curves[c] = cmsBuildTabulatedToneCurve16(nullptr, static_cast<cmsUInt32Number>(curvePoints),
                                               table.data());
    } else {
      curves[c] = cmsBuildGamma(nullptr, 2.2 + c * 0.01);
    }
  }
  cmsHPROFILE profile = cmsCreateRGBProfile(&white, &primaries, curves);
  std::vector<uint8_t> bytes = DescribedProfileBytes(profile, description);
  for (cmsToneCurve* curve : curves) cmsFreeToneCurve(curve);
  return bytes;
}

// A grey profile (D65, gamma 2.2) with the given description.
inline std::vector<uint8_t> MakeGreyIccProfile(const std::string& description) {
  cmsCIExyY white;
  cmsWhitePointFromTemp(&white, 6504);
  cmsToneCurve* curve = cmsBuildGamma(nullptr, 2.2);
  cmsHPROFILE profile = cmsCreateGrayProfile(&white, curve);
  std::vector<uint8_t> bytes = DescribedProfileBytes(profile, description);
  cmsFreeToneCurve(curve);
  return bytes;
}

}  // namespace vxtest
