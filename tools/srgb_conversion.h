// --to-srgb: the pixels of a file that embeds a colour profile converted to sRGB through it, for
// targets and viewers that ignore profiles. The output is then written without the profile
// (and without PNG's colour chunks): untagged pixels are taken as sRGB everywhere.
#pragma once

#include <cstdint>

#include "core/metadata/image_metadata.h"

namespace cli {

// count pixels (B, G, R, A) converted in place through an RGB or grey profile, alpha kept;
// false, the pixels as they were, when Little CMS cannot use the profile for them.
bool ConvertToSrgb(uint8_t* pixels, uint64_t count, const vx::Bytes& profile);

}  // namespace cli
