// Colour profiles, opened with Little CMS: whether a profile's bytes hold together, and the
// description a person reads.
#pragma once

#include <string>

#include "core/metadata/image_metadata.h"

namespace vx {

// True when Little CMS opens the profile and its header does not claim more bytes than there
// are. Readers report a profile that fails this as absent.
bool IccProfileReadable(const Bytes& profile);

// Whether the profile may go with samples of one kind: its header names the RGB colour space
// (GRAY for grey samples), carries the profile signature, and states the length it has. The
// same checks libpng makes before it writes an iCCP chunk for an RGB or grey image.
bool IccProfileSuits(const Bytes& profile, bool grey);

// Whether readers will take the profile for RGB or grey pixels: it suits them (above) and Little
// CMS builds a transform from it to sRGB, which needs its tags to be there and sound (a header
// with no tags, which libpng refuses as too short, fails). A CMYK profile never passes.
bool IccProfileUsable(const Bytes& profile);

// The profile's description tag in English (ASCII), or empty when it has none or cannot be read.
std::string IccProfileDescription(const Bytes& profile);

}  // namespace vx
