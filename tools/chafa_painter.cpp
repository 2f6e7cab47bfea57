#include "tools/chafa_painter.h"

#include <chafa.h>

#include <algorithm>

extern char** environ;

namespace cli {

namespace {

ChafaPixelMode PixelMode(DrawFormat format) {
  switch (format) {
    case DrawFormat::Sixel:
      return CHAFA_PIXEL_MODE_SIXELS;
    case DrawFormat::Kitty:
      return CHAFA_PIXEL_MODE_KITTY;
    case DrawFormat::Symbols:
      break;
  }
  return CHAFA_PIXEL_MODE_SYMBOLS;
}

ChafaCanvasMode CanvasMode(ColourDepth depth) {
  switch (depth) {
    case ColourDepth::Colours256:
      return CHAFA_CANVAS_MODE_INDEXED_256;
    case ColourDepth::Colours16:
      return CHAFA_CANVAS_MODE_INDEXED_16;
    case ColourDepth::TrueColour:
      break;
  }
  return CHAFA_CANVAS_MODE_TRUECOLOR;
}

// The terminal as chafa's database knows it from TERM and the like, with the sequences it
// lacks (sixel and kitty among them, when they are asked for by name) taken from chafa's
// sequences for a modern terminal.
ChafaTermInfo* DetectTerminal() {
  ChafaTermDb* db = chafa_term_db_get_default();
  ChafaTermInfo* detected = chafa_term_db_detect(db, environ);
  ChafaTermInfo* fallback = chafa_term_db_get_fallback_info(db);
  chafa_term_info_supplement(detected, fallback);
  chafa_term_info_unref(fallback);
  return detected;
}

// chafa matches each cell's symbol on 8 x 8 pixels of the picture.
constexpr int kSymbolCellPixels = 8;
// A sixel or kitty picture larger than this is drawn with smaller cells: chafa holds it
// several times over.
constexpr int64_t kMostDrawnPixels = int64_t{1} << 24;
constexpr int kSixelBand = 6;

}  // namespace

ChafaPainter::ChafaPainter(DrawFormat format, ColourDepth depth, const TerminalScreen& screen)
    : format_(format), depth_(depth), screen_(screen), terminal_(DetectTerminal()) {
  // A terminal's worth of cells is drawn in a moment on the calling thread; GLib's thread pool
  // would add threads whose locks the sanitizers of the threaded tests cannot see.
  chafa_set_n_threads(1);
  symbols_ = chafa_symbol_map_new();
  chafa_symbol_map_add_by_tags(
      symbols_, static_cast<ChafaSymbolTags>(CHAFA_SYMBOL_TAG_SPACE | CHAFA_SYMBOL_TAG_SOLID |
                                             CHAFA_SYMBOL_TAG_HALF | CHAFA_SYMBOL_TAG_QUAD));
}

ChafaPainter::~ChafaPainter() {
  chafa_symbol_map_unref(symbols_);
  chafa_term_info_unref(terminal_);
}

CellFit ChafaPainter::Fit(int32_t width, int32_t height, int columns, int rows) const {
  CellFit fit;
  gint w = std::max(1, columns), h = std::max(1, rows);
  const float cellShape = static_cast<float>(screen_.cellWidth) / screen_.cellHeight;
  chafa_calc_canvas_geometry(std::max(1, width), std::max(1, height), &w, &h, cellShape, TRUE,
                             FALSE);
  fit.columns = std::clamp<int>(w, 1, std::max(1, columns));
  fit.rows = std::clamp<int>(h, 1, std::max(1, rows));
  fit.cellWidth = screen_.cellWidth;
  fit.cellHeight = screen_.cellHeight;
  while (int64_t{fit.columns} * fit.cellWidth * fit.rows * fit.cellHeight > kMostDrawnPixels &&
         fit.cellWidth > 1 && fit.cellHeight > 1) {
    fit.cellWidth = (fit.cellWidth + 1) / 2;
    fit.cellHeight = (fit.cellHeight + 1) / 2;
  }
  // chafa draws sixels in bands of six rows and divides by their count.
  if (format_ == DrawFormat::Sixel && fit.rows * fit.cellHeight < kSixelBand)
    fit.cellHeight = (kSixelBand + fit.rows - 1) / fit.rows;
  const bool pixels = format_ != DrawFormat::Symbols;
  fit.pixelWidth = fit.columns * (pixels ? fit.cellWidth : kSymbolCellPixels);
  fit.pixelHeight = fit.rows * (pixels ? fit.cellHeight : kSymbolCellPixels);
  return fit;
}

std::string ChafaPainter::Paint(const UprightPicture& picture, const CellFit& fit) const {
  ChafaCanvasConfig* config = chafa_canvas_config_new();
  chafa_canvas_config_set_geometry(config, fit.columns, fit.rows);
  chafa_canvas_config_set_cell_geometry(config, fit.cellWidth, fit.cellHeight);
  chafa_canvas_config_set_pixel_mode(config, PixelMode(format_));
  chafa_canvas_config_set_canvas_mode(config, CanvasMode(depth_));
  chafa_canvas_config_set_symbol_map(config, symbols_);
  ChafaCanvas* canvas = chafa_canvas_new(config);
  chafa_canvas_config_unref(config);
  chafa_canvas_draw_all_pixels(canvas, CHAFA_PIXEL_BGRA8_UNASSOCIATED, picture.pixels.data(),
                               picture.width, picture.height, picture.width * 4);
  GString* printed = chafa_canvas_print(canvas, terminal_);
  std::string text(printed->str, printed->len);
  g_string_free(printed, TRUE);
  chafa_canvas_unref(canvas);
  // chafa ends its cells on the last row; the graphics protocols leave the cursor there too.
  return text + "\033[0m\n";
}

}  // namespace cli
