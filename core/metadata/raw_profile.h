// ImageMagick's "Raw profile type NAME" text (which vips and older tools write too): a line with
// the profile's name, a line with its length in bytes, then the bytes in hexadecimal, 36 to a
// line. PNG keeps EXIF, IPTC, XMP and colour profiles this way in zTXt or iTXt chunks.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/metadata/image_metadata.h"

namespace vx {

// The text's keyword is "Raw profile type " and the profile's name.
constexpr std::string_view kRawProfileKeyword = "Raw profile type ";

// The profile's name in a keyword ("exif" of "Raw profile type exif"), empty for any other.
std::string_view RawProfileName(std::string_view keyword);

// The bytes the text holds; nothing when it does not hold as many hexadecimal digits as its
// length line says, or the length is missing.
std::optional<Bytes> DecodeRawProfile(std::string_view text);

// The text for the bytes, as ImageMagick writes it.
std::string EncodeRawProfile(std::string_view name, const Bytes& bytes);

// The length of that text, without making it.
size_t RawProfileTextSize(std::string_view name, size_t bytes);

}  // namespace vx
