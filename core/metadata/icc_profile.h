// Colour profiles, opened with Little CMS: whether a profile's bytes hold together, and the
// description a person reads.
#pragma once

#include <string>

#include "core/metadata/image_metadata.h"

namespace vx {

// True when Little CMS opens the profile and its header does not claim more bytes than there
// are. Readers report a profile that fails this as absent.
bool IccProfileReadable(const Bytes& profile);

// The profile's description tag in English (ASCII), or empty when it has none or cannot be read.
std::string IccProfileDescription(const Bytes& profile);

}  // namespace vx
