// A character grid that dialogs draw themselves into: what the terminal shows and what tests
// read as text.
#pragma once

#include <string>
#include <vector>

#include "comrt/ui.h"

namespace comrt::ui {

enum CellAttribute : uint8_t {
  CELL_PLAIN = 0,
  CELL_FOCUSED = 1,
  CELL_DISABLED = 2,
  CELL_ACCENT = 4,
  CELL_MNEMONIC = 8,  // the letter that Alt reaches
};

class ScreenGrid {
 public:
  ScreenGrid(int columns, int rows);

  int columns() const { return columns_; }
  int rows() const { return rows_; }
  // Writes text from (column, row), clipped to the grid and to at most width cells.
  void Put(int column, int row, const std::u16string& text, uint8_t attribute = CELL_PLAIN,
           int width = -1);
  void Fill(int column, int row, int count, char16_t ch, uint8_t attribute = CELL_PLAIN);
  // Adds an attribute to one cell.
  void Mark(int column, int row, uint8_t attribute);
  char16_t At(int column, int row) const { return cells_[Index(column, row)]; }
  uint8_t AttributeAt(int column, int row) const { return attributes_[Index(column, row)]; }
  // UTF-8 lines joined by '\n', trailing blanks trimmed.
  std::string Text() const;

  // The cell of the focused control, -1 when none is drawn.
  int cursorColumn = -1, cursorRow = -1;

 private:
  size_t Index(int column, int row) const {
    return static_cast<size_t>(row) * static_cast<size_t>(columns_) + static_cast<size_t>(column);
  }
  int columns_, rows_;
  std::vector<char16_t> cells_;
  std::vector<uint8_t> attributes_;
};

// Draws a dialog's visible controls (and child dialogs) with its origin at (column, row).
void DrawDialog(ScreenGrid& grid, HWND dialog, int column, int row);
// Size of a dialog's template in cells.
SIZE DialogCells(HWND dialog);
// A label without its mnemonic marks ("&Targa" -> "Targa"); the mnemonic letter, or 0.
std::u16string StripMnemonic(const std::u16string& label, char16_t* mnemonic = nullptr);
// Where the mnemonic letter sits in the stripped label, or -1.
int MnemonicPosition(const std::u16string& label);
// Copies text for the C test hooks: the size needed with the terminator; what fits.
size_t CopyOut(const std::string& text, char* buffer, size_t size);

}  // namespace comrt::ui
