// The letter after '&' in a label: what Alt reaches and what the terminal underlines.
#include <gtest/gtest.h>

#include "runtime/ui/screen_grid.h"

namespace {

// Positions count in the shown label, not the source: in "&&x&y" the pair shrinks to one
// character, so y sits at 2. Without a mnemonic the letter is 0 and the position -1.
TEST(Mnemonic, LetterAndPositionInTheShownLabel) {
  struct Row {
    std::u16string label;
    std::u16string shown;
    char16_t letter;
    int position;
  };
  const Row rows[] = {
      {u"&Targa", u"Targa", u'T', 0}, {u"Save &As", u"Save As", u'A', 5},
      {u"a&&b", u"a&b", 0, -1},       {u"&&x&y", u"&xy", u'y', 2},
      {u"plain", u"plain", 0, -1},    {u"trailing&", u"trailing&", 0, -1},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(row.label.begin(), row.label.end()));
    // Starts as '?' so that a 0 must have been written by the call.
    char16_t letter = u'?';
    EXPECT_EQ(comrt::ui::StripMnemonic(row.label, &letter), row.shown);
    EXPECT_EQ(letter, row.letter);
    EXPECT_EQ(comrt::ui::MnemonicPosition(row.label), row.position);
  }
}

}  // namespace
