// Drawing a picture in terminal cells with libchafa: Unicode half and quarter blocks in the
// terminal's colours, or the sixel or kitty graphics sequences, which chafa writes from the
// same canvas.
#pragma once

#include <cstdint>
#include <string>

#include "tools/terminal_screen.h"
#include "tools/upright_picture.h"

typedef struct ChafaTermInfo ChafaTermInfo;
typedef struct ChafaSymbolMap ChafaSymbolMap;

namespace cli {

enum class DrawFormat { Symbols, Sixel, Kitty };

// The cells a picture takes, and its size in pixels when drawn there.
struct CellFit {
  int columns = 1;
  int rows = 1;
  int pixelWidth = 1;
  int pixelHeight = 1;
  // The pixels of a cell that sixel and kitty are drawn with.
  int cellWidth = 10;
  int cellHeight = 20;
};

class ChafaPainter {
 public:
  ChafaPainter(DrawFormat format, ColourDepth depth, const TerminalScreen& screen);
  ~ChafaPainter();
  ChafaPainter(const ChafaPainter&) = delete;
  ChafaPainter& operator=(const ChafaPainter&) = delete;

  // The most cells of at most columns x rows that a width x height picture fills with its
  // aspect kept, the cells' own shape counted; small pictures are enlarged.
  CellFit Fit(int32_t width, int32_t height, int columns, int rows) const;

  // The sequences that draw the picture in fit's cells from the cursor on; the cursor ends
  // at the start of the line below, the attributes reset.
  std::string Paint(const UprightPicture& picture, const CellFit& fit) const;

 private:
  DrawFormat format_;
  ColourDepth depth_;
  TerminalScreen screen_;
  ChafaTermInfo* terminal_ = nullptr;
  ChafaSymbolMap* symbols_ = nullptr;
};

}  // namespace cli
