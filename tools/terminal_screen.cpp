#include "tools/terminal_screen.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

namespace cli {

namespace {

bool ParseCount(const std::string& text, int& out) {
  if (text.empty() || text.size() > 5) return false;
  int value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + (c - '0');
  }
  if (value < 1 || value > 10000) return false;
  out = value;
  return true;
}

bool EndsWith(const std::string& text, const std::string& tail) {
  return text.size() >= tail.size() &&
         text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

}  // namespace

std::optional<TerminalScreen> AskTerminalScreen(int fd) {
  winsize size{};
  if (::isatty(fd) == 0 || ::ioctl(fd, TIOCGWINSZ, &size) != 0 || size.ws_col == 0 ||
      size.ws_row == 0)
    return std::nullopt;
  TerminalScreen screen;
  screen.columns = size.ws_col;
  screen.rows = size.ws_row;
  // Most terminals give their pixel size too; a cell of less than two pixels is no answer.
  if (size.ws_xpixel >= 2 * size.ws_col && size.ws_ypixel >= 2 * size.ws_row) {
    screen.cellWidth = size.ws_xpixel / size.ws_col;
    screen.cellHeight = size.ws_ypixel / size.ws_row;
  }
  return screen;
}

TerminalScreen ScreenWithoutTerminal() {
  if (auto screen = AskTerminalScreen(STDERR_FILENO)) return *screen;
  TerminalScreen screen;
  const char* columns = std::getenv("COLUMNS");
  const char* lines = std::getenv("LINES");
  int c = 0, r = 0;
  if (columns != nullptr && lines != nullptr && ParseCount(columns, c) && ParseCount(lines, r)) {
    screen.columns = c;
    screen.rows = r;
  }
  return screen;
}

bool ParseCellSize(const std::string& text, int& columns, int& rows) {
  const size_t x = text.find('x');
  if (x == std::string::npos) return false;
  return ParseCount(text.substr(0, x), columns) && ParseCount(text.substr(x + 1), rows);
}

ColourDepth ColourDepthFor(const char* colorterm, const char* term) {
  const std::string depth = colorterm != nullptr ? colorterm : "";
  const std::string name = term != nullptr ? term : "";
  if (depth == "truecolor" || depth == "24bit" || EndsWith(name, "-direct"))
    return ColourDepth::TrueColour;
  if (name.find("256") != std::string::npos) return ColourDepth::Colours256;
  return ColourDepth::Colours16;
}

}  // namespace cli
