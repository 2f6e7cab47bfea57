/*
 * Finds the size to draw into and the colour depth to draw with. Sizes come from the terminal, the
 * environment or an option's text, and are held to the same limits: a terminal's larger size is
 * cut down to them, while text beyond them is refused.
 */
#include "tools/terminal_screen.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace cli {

namespace {

// Digits only, from 1 to most; out is written only on success. At most five characters are taken,
// so value cannot pass 99999 and overflow.
bool ParseCount(const std::string& text, int most, int& out) {
  if (text.empty() || text.size() > 5) return false;
  int value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + (c - '0');
  }
  if (value < 1 || value > most) return false;
  out = value;
  return true;
}

// A cell's pixels as a terminal may give them; beyond these the answer is no answer.
constexpr int kMostCellWidth = 64;
constexpr int kMostCellHeight = 128;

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
  screen.columns = std::min<int>(size.ws_col, kMostColumns);
  screen.rows = std::min<int>(size.ws_row, kMostRows);
  // Most terminals give their pixel size too; a cell of less than two pixels is no answer.
  const int cellWidth = size.ws_xpixel / size.ws_col, cellHeight = size.ws_ypixel / size.ws_row;
  // Both sides must be plausible or both defaults stay: 1920 pixels over 240 columns give 8, while
  // a terminal that reports 0 pixels gives 0 and is passed over.
  if (cellWidth >= 2 && cellHeight >= 2 && cellWidth <= kMostCellWidth &&
      cellHeight <= kMostCellHeight) {
    screen.cellWidth = cellWidth;
    screen.cellHeight = cellHeight;
  }
  return screen;
}

TerminalScreen ScreenWithoutTerminal() {
  if (auto screen = AskTerminalScreen(STDERR_FILENO)) return *screen;
  TerminalScreen screen;
  const char* columns = std::getenv("COLUMNS");
  const char* lines = std::getenv("LINES");
  int c = 0, r = 0;
  // Both variables must be valid; one alone is ignored, so a size is never half from the
  // environment.
  if (columns != nullptr && lines != nullptr && ParseCount(columns, kMostColumns, c) &&
      ParseCount(lines, kMostRows, r)) {
    screen.columns = c;
    screen.rows = r;
  }
  return screen;
}

bool ParseCellSize(const std::string& text, int& columns, int& rows) {
  const size_t x = text.find('x');
  if (x == std::string::npos) return false;
  // The split is at the first x, so 80x24x2 fails on its second part, 24x2. columns may already be
  // set when rows fails.
  return ParseCount(text.substr(0, x), kMostColumns, columns) &&
         ParseCount(text.substr(x + 1), kMostRows, rows);
}

ColourDepth ColourDepthFor(const char* colorterm, const char* term) {
  const std::string depth = colorterm != nullptr ? colorterm : "";
  const std::string name = term != nullptr ? term : "";
  // Tested before the 256 colours, so xterm-256color with COLORTERM=truecolor gives true colour.
  if (depth == "truecolor" || depth == "24bit" || EndsWith(name, "-direct"))
    return ColourDepth::TrueColour;
  if (name.find("256") != std::string::npos) return ColourDepth::Colours256;
  return ColourDepth::Colours16;
}

}  // namespace cli
