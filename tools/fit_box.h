// --fit WxH: the box each picture is shrunk to fit, its aspect kept, never enlarged. Either
// side may be left out (800x, x600): that side is then free.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "core/metadata/image_metadata.h"

namespace cli {

struct PictureSize {
  int32_t width = 0;
  int32_t height = 0;
  bool operator==(const PictureSize&) const = default;
};

struct FitBox {
  int32_t width = 0;   // 0: any width
  int32_t height = 0;  // 0: any height
  bool given() const { return width > 0 || height > 0; }
};

// "800x600", "800x" or "x600"; nothing, with the reason, for anything else.
std::optional<FitBox> ParseFitBox(const std::string& text, std::string& message);

// The size of a picture of size in the box: the largest with its aspect (sides rounded to the
// nearest pixel, at least 1) that fits, or size itself when it fits already.
PictureSize FitInto(const FitBox& box, PictureSize size);

// The resolution that keeps the printed size of a picture scaled from from to to; an unknown
// resolution stays unknown.
vx::Resolution ScaledResolution(vx::Resolution resolution, PictureSize from, PictureSize to);

}  // namespace cli
