// What the command knows of the terminal it draws on: its size in cells and in pixels, as the
// terminal answers TIOCGWINSZ, and how many colours it shows, as COLORTERM and TERM say.
#pragma once

#include <optional>
#include <string>

namespace cli {

enum class ColourDepth { TrueColour, Colours256, Colours16 };

// The most cells a picture is fitted into, whatever a terminal or --size says: more than any
// screen shows, and few enough for chafa's work buffers.
constexpr int kMostColumns = 1000;
constexpr int kMostRows = 500;

struct TerminalScreen {
  int columns = 80;
  int rows = 24;
  // One cell's size in pixels; terminals that do not say get the usual 10 x 20.
  int cellWidth = 10;
  int cellHeight = 20;
};

// The size of the terminal behind descriptor fd, within the limits above, or nothing when fd
// is no terminal or the terminal gives no size.
std::optional<TerminalScreen> AskTerminalScreen(int fd);

// The size to fit pictures into when standard output is no terminal: standard error's
// terminal, else COLUMNS and LINES, else 80 x 24.
TerminalScreen ScreenWithoutTerminal();

// "120x40" as columns and rows; false when it is not two whole numbers from 1 to the limits.
bool ParseCellSize(const std::string& text, int& columns, int& rows);

// COLORTERM truecolor or 24bit, or a TERM ending in "-direct", give true colour; a TERM that
// names 256 colours gives 256; any other gives 16. Null stands for unset.
ColourDepth ColourDepthFor(const char* colorterm, const char* term);

}  // namespace cli
