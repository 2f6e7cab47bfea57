// The JPEG writer's parameters that the tests go through, each row changing one thing or a few
// from the defaults.
#pragma once

#include "export/jpeg/jpeg_writer.h"

namespace vxtest {

struct SettingsRow {
  const char* name;
  vx::JpegEncoderParams params;
};

inline const SettingsRow kSettingRows[] = {
    {"defaults", {}},
    {"quality 100", {.quality = 100}},
    {"quality 0", {.quality = 0}},
    {"quality 5 not baseline", {.quality = 5, .baseline = 0}},
    {"fast DCT", {.dctMethod = vx::JPEG_DCT_IFAST}},
    {"float DCT", {.dctMethod = vx::JPEG_DCT_FLOAT}},
    {"smoothing 60", {.smoothingFactor = 60}},
    {"grey", {.grayscale = 1}},
    {"optimized", {.optimize = 1}},
    {"progressive", {.progressive = 1}},
    {"grey progressive optimized", {.grayscale = 1, .optimize = 1, .progressive = 1}},
};

}  // namespace vxtest
