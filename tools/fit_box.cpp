#include "tools/fit_box.h"

#include <charconv>

namespace cli {

namespace {

// Sides beyond this are no box a picture could be shrunk into by the importers' sizes.
constexpr int32_t kMaxSide = 1 << 30;

bool ParseSide(const std::string& text, int32_t& side) {
  if (text.empty()) {
    side = 0;
    return true;
  }
  const char* end = text.data() + text.size();
  const auto [ptr, ec] = std::from_chars(text.data(), end, side);
  return ec == std::errc() && ptr == end && side >= 1 && side <= kMaxSide;
}

// n x num / den rounded to the nearest integer, at least 1.
int32_t Scaled(int32_t n, int32_t num, int32_t den) {
  const int64_t value = (2 * int64_t{n} * num + den) / (2 * int64_t{den});
  return value < 1 ? 1 : static_cast<int32_t>(value);
}

}  // namespace

std::optional<FitBox> ParseFitBox(const std::string& text, std::string& message) {
  const size_t x = text.find('x');
  FitBox box;
  if (x == std::string::npos || !ParseSide(text.substr(0, x), box.width) ||
      !ParseSide(text.substr(x + 1), box.height) || !box.given()) {
    message = "--fit takes WxH, Wx or xH with sides of 1 to " + std::to_string(kMaxSide) +
              " pixels, not \"" + text + "\"";
    return std::nullopt;
  }
  return box;
}

PictureSize FitInto(const FitBox& box, PictureSize size) {
  if (size.width <= 0 || size.height <= 0) return size;
  const bool wide = box.width > 0 && size.width > box.width;
  const bool tall = box.height > 0 && size.height > box.height;
  if (!wide && !tall) return size;
  // The side that needs the smaller scale decides: box.width / width against
  // box.height / height, compared without division.
  const bool byWidth =
      wide && (!tall || int64_t{box.width} * size.height <= int64_t{box.height} * size.width);
  if (byWidth) return {box.width, Scaled(size.height, box.width, size.width)};
  return {Scaled(size.width, box.height, size.height), box.height};
}

vx::Resolution ScaledResolution(vx::Resolution resolution, PictureSize from, PictureSize to) {
  if (!resolution.Known() || from == to || from.width <= 0 || from.height <= 0) return resolution;
  return {Scaled(resolution.xPixelsPerMeter, to.width, from.width),
          Scaled(resolution.yPixelsPerMeter, to.height, from.height)};
}

}  // namespace cli
