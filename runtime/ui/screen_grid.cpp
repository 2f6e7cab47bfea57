/*
 * Draws dialogs as text: the window table's controls become characters and attributes in a
 * ScreenGrid, which can then be read back as UTF-8 lines. DrawDialog converts each visible child's
 * pixel rectangle to cells and records which cells are taken before it draws anything, because a
 * label's overflow depends on all its siblings. Group boxes are drawn next, then the other
 * controls, with child dialogs handled by recursion from their own origin. ScreenGrid clips every
 * write to its bounds, so the drawing code may pass positions that lie partly outside.
 */
#include "runtime/ui/screen_grid.h"

#include <algorithm>
#include <cstring>

#include "runtime/ui/controls.h"
#include "runtime/ui/dialog_window.h"

namespace comrt::ui {
namespace {

WindowTable& Table() { return WindowTable::Instance(); }

// Encodes one UTF-16 unit in one, two or three bytes by its size. For example, 0xE9 gives 0xC0 | 3
// and 0x80 | 0x29, the bytes C3 A9.
void AppendUtf8(std::string& out, char16_t c) {
  if (c < 0x80) {
    out.push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (c >> 6)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xE0 | (c >> 12)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

struct Cell {
  int column, row, width, height;
};

// Divisions truncate, so a control 50 pixels wide gets 50 / 6 = 8 cells. The minimum of 1 keeps a
// control 14 pixels high on a row of its own, where 14 / 16 would give none.
Cell CellOf(const Window& w, int column, int row) {
  return Cell{column + w.rect.left / kCellWidth, row + w.rect.top / kCellHeight,
              std::max<int>(1, (w.rect.right - w.rect.left) / kCellWidth),
              std::max<int>(1, (w.rect.bottom - w.rect.top) / kCellHeight)};
}

// The right and bottom edges lie at column + width and row + height, so the frame covers one cell
// more than its size each way: height 3 at row 2 fills rows 2 to 5. DrawDialog's occupancy marks
// must match this.
void DrawGroupBox(ScreenGrid& grid, const Window& w, const Cell& c, uint8_t attr) {
  const int bottom = c.row + std::max(1, c.height);
  const int right = c.column + std::max(1, c.width);
  grid.Fill(c.column, c.row, right - c.column + 1, u'-', attr);
  grid.Fill(c.column, bottom, right - c.column + 1, u'-', attr);
  for (int r = c.row; r <= bottom; ++r) {
    grid.Put(c.column, r, r == c.row || r == bottom ? u"+" : u"|", attr);
    grid.Put(right, r, r == c.row || r == bottom ? u"+" : u"|", attr);
  }
  // The caption overwrites the top edge between the corners. As CellOf gives a width of at least
  // 1, the limit cannot turn negative, which Put would take as no limit.
  grid.Put(c.column + 1, c.row, StripMnemonic(w.text), attr, c.width - 1);
}

// Cells that belong to a control: a label may run on past its own width only through
// cells that belong to none, as its text would on a screen with proportional fonts.
class Occupancy {
 public:
  Occupancy(int columns, int rows)
      : columns_(columns), rows_(rows), taken_(static_cast<size_t>(columns * rows), false) {}
  void Mark(int column, int row, int width, int height) {
    for (int r = row; r < row + height; ++r) {
      for (int c = column; c < column + width; ++c) {
        if (Inside(c, r)) taken_[Index(c, r)] = true;
      }
    }
  }
  // A cell outside the grid counts as not free, which stops a growing label at the edge.
  bool Free(int column, int row) const {
    return Inside(column, row) && !taken_[Index(column, row)];
  }

 private:
  bool Inside(int c, int r) const { return c >= 0 && r >= 0 && c < columns_ && r < rows_; }
  // Only for a cell that is Inside, so none of the three is negative.
  size_t Index(int c, int r) const {
    return static_cast<size_t>(r) * static_cast<size_t>(columns_) + static_cast<size_t>(c);
  }
  int columns_, rows_;
  std::vector<bool> taken_;
};

bool IsGroupBox(const Window& w) {
  const auto* b = dynamic_cast<const ButtonControl*>(&w);
  return b != nullptr && b->Type() == BS_GROUPBOX;
}

bool IsLabel(const Window& w) {
  const auto* b = dynamic_cast<const ButtonControl*>(&w);
  return w.kind == WindowKind::Static ||
         (b != nullptr &&
          (b->IsRadio() || b->Type() == BS_AUTOCHECKBOX || b->Type() == BS_CHECKBOX));
}

// Brackets show a control that takes input; a disabled one is drawn between dashes.
std::u16string Framed(const std::u16string& inner, bool enabled) {
  return (enabled ? u"[" : u"-") + inner + (enabled ? u"]" : u"-");
}

// Keeps the end of a text that is too long, so "abcdef" in 4 cells shows "cdef"; a shorter one is
// padded with blanks. The early return keeps a negative width out of the size_t casts.
std::u16string Fit(std::u16string text, int width) {
  if (width <= 0) return {};
  if (static_cast<int>(text.size()) > width) {
    text.erase(0, text.size() - static_cast<size_t>(width));
  }
  text.resize(static_cast<size_t>(width), u' ');
  return text;
}

// Maps values linearly onto the cells between the brackets. With width 13 and range 0 to 100 there
// are 11 inner cells, and position 50 lands in cell 50 * 10 / 100 = 5. The span is at least 1 to
// avoid dividing by zero, and the clamp keeps a position outside the range on the line.
std::u16string TrackbarLine(const TrackbarControl& t, int width) {
  const int inner = std::max(1, width - 2);
  std::u16string line(static_cast<size_t>(inner), u'-');
  // 64-bit arithmetic: a range set with TBM_SETRANGEMIN/MAX may span all 32-bit values.
  const int64_t minimum = t.minimum;
  const int64_t span = std::max<int64_t>(1, int64_t{t.maximum} - minimum);
  auto cellOf = [&](int64_t value) {
    return static_cast<size_t>(
        std::clamp<int64_t>((value - minimum) * (inner - 1) / span, 0, inner - 1));
  };
  if ((t.style & TBS_AUTOTICKS) != 0 && t.tickFrequency > 0) {
    // Ticks at least as dense as the cells fill the line at once; this also spares the loop
    // billions of steps over a full 32-bit range.
    if (span / t.tickFrequency >= inner) {
      std::fill(line.begin(), line.end(), u'+');
    } else {
      for (int64_t v = minimum; v <= t.maximum; v += t.tickFrequency) line[cellOf(v)] = u'+';
    }
  }
  // Set after the ticks so that the thumb replaces a tick in the same cell.
  line[cellOf(t.position)] = u'#';
  return Framed(line, t.Enabled());
}

// The casts rely on kind matching the window's actual class. Button and static texts ignore width
// and may come out longer; DrawControl cuts or extends them.
std::u16string ControlText(const Window& w, int width) {
  switch (w.kind) {
    case WindowKind::Button: {
      const auto& b = static_cast<const ButtonControl&>(w);
      const std::u16string label = StripMnemonic(w.text);
      if (b.Type() == BS_AUTOCHECKBOX || b.Type() == BS_CHECKBOX) {
        return (b.check == BST_CHECKED ? u"[x] " : u"[ ] ") + label;
      }
      if (b.IsRadio()) return (b.check == BST_CHECKED ? u"(*) " : u"( ) ") + label;
      return Framed(u" " + label + u" ", b.Enabled());
    }
    case WindowKind::Edit:
      return Framed(Fit(w.text, width - 2), w.Enabled());
    case WindowKind::ComboBox: {
      const auto& c = static_cast<const ComboBoxControl&>(w);
      const std::u16string chosen = c.selection < 0 ? u"" : c.items[c.selection].text;
      // Four cells go to the brackets and " v", so width 10 leaves 6 for the text. Unlike Fit,
      // this keeps the beginning of a long item.
      std::u16string inner = chosen.substr(0, static_cast<size_t>(std::max(0, width - 4)));
      inner.resize(static_cast<size_t>(std::max(0, width - 4)), u' ');
      return Framed(inner + u" v", c.Enabled());
    }
    case WindowKind::Trackbar:
      return TrackbarLine(static_cast<const TrackbarControl&>(w), width);
    default:
      return StripMnemonic(w.text);
  }
}

void DrawControl(ScreenGrid& grid, const Window& w, const Cell& c, const Occupancy& occupied,
                 int limit) {
  const bool focused = Table().focus() == w.handle;
  const uint8_t attr = static_cast<uint8_t>((focused ? CELL_FOCUSED : CELL_PLAIN) |
                                            (w.Enabled() ? CELL_PLAIN : CELL_DISABLED));
  if (IsGroupBox(w)) {
    DrawGroupBox(grid, w, c, attr);
    return;
  }
  std::u16string text = ControlText(w, c.width);
  int column = c.column;
  int width = c.width;
  if (w.kind == WindowKind::Static && (w.style & SS_RIGHT) != 0 &&
      static_cast<int>(text.size()) < c.width) {
    // A text of 5 in 12 cells from column 3 starts at 3 + 12 - 5 = 10 and ends in the control's
    // last cell.
    column += c.width - static_cast<int>(text.size());
  }
  if (IsLabel(w)) {
    // Growth starts just past the label's own cells, which are marked as taken too. It ends when
    // the text fits, at limit, or at the first cell of another control.
    while (width < static_cast<int>(text.size()) && column + width < limit &&
           occupied.Free(column + width, c.row)) {
      ++width;
    }
  }
  grid.Put(column, c.row, text, attr, width);
  const auto* button = dynamic_cast<const ButtonControl*>(&w);
  const int mnemonic = MnemonicPosition(w.text);
  if (button != nullptr && mnemonic >= 0 && !IsLabel(w)) {
    grid.Mark(column + 2 + mnemonic, c.row, CELL_MNEMONIC);  // after "[ "
  }
  if (focused) {
    grid.cursorColumn = column;
    grid.cursorRow = c.row;
  }
}

}  // namespace

ScreenGrid::ScreenGrid(int columns, int rows)
    : columns_(std::max(1, columns)),
      rows_(std::max(1, rows)),
      cells_(static_cast<size_t>(columns_) * static_cast<size_t>(rows_), u' '),
      attributes_(cells_.size(), CELL_PLAIN) {}

// Cells left of the grid are skipped while the text index advances, so "Hello" at column -2 shows
// "llo" from column 0. The attribute is replaced, not combined, so Mark has to come after Put.
void ScreenGrid::Put(int column, int row, const std::u16string& text, uint8_t attribute,
                     int width) {
  if (row < 0 || row >= rows_) return;
  const int count =
      width < 0 ? static_cast<int>(text.size()) : std::min(width, static_cast<int>(text.size()));
  for (int i = 0; i < count; ++i) {
    const int c = column + i;
    if (c < 0 || c >= columns_) continue;
    cells_[Index(c, row)] = text[static_cast<size_t>(i)];
    attributes_[Index(c, row)] = attribute;
  }
}

void ScreenGrid::Mark(int column, int row, uint8_t attribute) {
  if (column < 0 || row < 0 || column >= columns_ || row >= rows_) return;
  attributes_[Index(column, row)] |= attribute;
}

void ScreenGrid::Fill(int column, int row, int count, char16_t ch, uint8_t attribute) {
  Put(column, row, std::u16string(static_cast<size_t>(std::max(0, count)), ch), attribute);
}

std::string ScreenGrid::Text() const {
  std::string out;
  for (int r = 0; r < rows_; ++r) {
    int end = columns_;
    while (end > 0 && cells_[Index(end - 1, r)] == u' ') --end;
    for (int c = 0; c < end; ++c) AppendUtf8(out, cells_[Index(c, r)]);
    // Empty rows keep their line break, and the last row gets none, so line numbers match grid
    // rows.
    if (r + 1 < rows_) out.push_back('\n');
  }
  return out;
}

void DrawDialog(ScreenGrid& grid, HWND dialog, int column, int row) {
  const Window* d = Table().Find(dialog);
  if (d == nullptr) return;
  std::vector<std::pair<const Window*, Cell>> shown;
  Occupancy occupied(grid.columns(), grid.rows());
  for (HWND child : d->children) {
    const Window* w = Table().Find(child);
    if (w == nullptr || !w->Visible()) continue;
    const Cell c = CellOf(*w, column, row);
    shown.emplace_back(w, c);
    if (IsGroupBox(*w)) {
      // Only the outline is taken, leaving the inside free for labels that run on.
      occupied.Mark(c.column, c.row, c.width + 1, 1);
      occupied.Mark(c.column, c.row + c.height, c.width + 1, 1);
      occupied.Mark(c.column, c.row, 1, c.height + 1);
      occupied.Mark(c.column + c.width, c.row, 1, c.height + 1);
    } else if (w->kind != WindowKind::Dialog) {
      // One row is enough whatever the height, since DrawControl writes a single row.
      occupied.Mark(c.column, c.row, c.width, 1);
    }
  }
  const SIZE cells = DialogCells(dialog);
  // Labels stop at the dialog's right edge, or at the grid's when the template width is unknown.
  const int limit = cells.cx > 0 ? column + static_cast<int>(cells.cx) : grid.columns();
  // Group boxes first, so that no frame line covers a control that overlaps it.
  for (const auto& [w, c] : shown) {
    if (IsGroupBox(*w)) DrawControl(grid, *w, c, occupied, limit);
  }
  for (const auto& [w, c] : shown) {
    if (w->kind == WindowKind::Dialog) {
      DrawDialog(grid, w->handle, c.column, c.row);
    } else if (!IsGroupBox(*w)) {
      DrawControl(grid, *w, c, occupied, limit);
    }
  }
}

// Multiplies before dividing: 200 x 100 dialog units give 400 / 6 = 66 columns and 200 / 16 = 12
// rows. An unknown handle or a window that is no dialog gives 0 x 0.
SIZE DialogCells(HWND dialog) {
  const auto* d = dynamic_cast<const DialogWindow*>(Table().Find(dialog));
  if (d == nullptr) return SIZE{0, 0};
  return SIZE{d->templateSize.cx * kDialogUnitPixels / kCellWidth,
              d->templateSize.cy * kDialogUnitPixels / kCellHeight};
}

// "&&" stands for a literal ampersand and a lone one at the end is kept: "Save && E&xit" becomes
// "Save & Exit" with mnemonic x. The first marked letter wins.
std::u16string StripMnemonic(const std::u16string& label, char16_t* mnemonic) {
  std::u16string out;
  if (mnemonic != nullptr) *mnemonic = 0;
  for (size_t i = 0; i < label.size(); ++i) {
    if (label[i] == u'&' && i + 1 < label.size()) {
      ++i;
      if (label[i] != u'&' && mnemonic != nullptr && *mnemonic == 0) *mnemonic = label[i];
    }
    out.push_back(label[i]);
  }
  return out;
}

// Must skip marks exactly as StripMnemonic does, since position counts characters of the stripped
// label: "A && &B" gives 4, the place of B in "A & B".
int MnemonicPosition(const std::u16string& label) {
  int position = 0;
  for (size_t i = 0; i < label.size(); ++i, ++position) {
    if (label[i] != u'&' || i + 1 >= label.size()) continue;
    ++i;
    if (label[i] != u'&') return position;
  }
  return -1;
}

// The result does not depend on what was copied, so a caller can pass null to learn the size or
// compare it with its own to detect a cut: "abcdef" into 4 bytes stores "abc" and returns 7.
size_t CopyOut(const std::string& text, char* buffer, size_t size) {
  if (buffer != nullptr && size > 0) {
    const size_t n = std::min(text.size(), size - 1);
    std::memcpy(buffer, text.data(), n);
    buffer[n] = '\0';
  }
  return text.size() + 1;
}

}  // namespace comrt::ui
