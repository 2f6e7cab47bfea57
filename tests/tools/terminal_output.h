// Reading back what the command draws on a terminal: the cells of a tmux pane captured with
// their attributes (capture-pane -e), and the pictures inside kitty and sixel sequences,
// decoded here from the protocols' own rules so that they check the command's drawing.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vxtest {

struct Rgb {
  int r = 0, g = 0, b = 0;
};

// One character cell: its character and the colours it shows (none for a cell of default
// colours, one for a space or a full block, two for a partial block).
struct PaneCell {
  char32_t character = U' ';
  std::vector<std::optional<Rgb>> shown;  // an empty optional is the terminal's default colour
};

using PaneRows = std::vector<std::vector<PaneCell>>;

// The rows of `tmux capture-pane -e -N -p`, with 24-bit and default colours and reverse video.
PaneRows ParsePane(const std::string& captured);

// The text of a row, its characters as UTF-8.
std::string RowText(const std::vector<PaneCell>& row);

struct DecodedPicture {
  int width = 0;
  int height = 0;
  std::vector<Rgb> pixels;  // rows top-down
  // What the sequence says it covers, in cells (kitty's c= and r=); 0 when it does not say.
  int columns = 0;
  int rows = 0;
  const Rgb& At(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
};

// The first kitty graphics image in text (a=T, 32-bit RGBA, uncompressed, in chunks); empty
// (width 0) when there is none or it does not decode.
DecodedPicture DecodeKitty(const std::string& text);

// The first sixel image in text (DCS ... q ... ST) with its colour registers in RGB percent;
// empty when there is none.
DecodedPicture DecodeSixel(const std::string& text);

}  // namespace vxtest
