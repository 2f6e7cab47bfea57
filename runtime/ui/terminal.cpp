/*
 * Runs one curses screen on a given device, painting a ScreenGrid onto it and turning its input
 * into ComrtKey values. Open returns either a terminal that is ready for use or null with the
 * device closed again; the destructor gives the terminal back. Curses works on one current screen
 * for the whole process, so Show and ReadKey select their own first. Input arrives as function
 * codes, plain characters or an Escape with a second key, and ReadKey returns only once it has a
 * key or has met too many errors.
 */
#ifndef NCURSES_WIDECHAR
// Must come before curses.h, which declares the wide-character calls used below only when this is
// set.
#define NCURSES_WIDECHAR 1
#endif
#include "runtime/ui/terminal.h"

#include <curses.h>

#include <cstdlib>

#include "runtime/ui/terminal_probe.h"

namespace comrt::ui {
namespace {

constexpr int kErrorLimit = 64;

// Ctrl-Page Up/Down as xterm-like terminals (and tmux) send them.
int KeyFor(const char* sequence, int fallback) {
  // A positive result is a code already bound to the sequence, and that one is kept; otherwise the
  // sequence is bound to the fallback.
  const int known = key_defined(sequence);
  if (known > 0) return known;
  define_key(sequence, fallback);
  return fallback;
}

ComrtKey Virtual(WORD vk, bool shift = false, bool control = false) {
  return ComrtKey{vk, 0, static_cast<BYTE>(shift), static_cast<BYTE>(control), 0};
}

}  // namespace

Terminal::Terminal(FILE* file, screen* s) : file_(file), screen_(s) {}

std::unique_ptr<Terminal> Terminal::Open(const std::string& device) {
  const char* term = std::getenv("TERM");
  if (term == nullptr || *term == '\0') return nullptr;
  FILE* file = std::fopen(device.c_str(), "r+");
  if (file == nullptr) return nullptr;
  // The terminal type is checked first, so newterm is not tried with one that was found unusable.
  SCREEN* s = TerminalTypeUsable(term, fileno(file)) ? newterm(term, file, file) : nullptr;
  if (s == nullptr) {
    std::fclose(file);
    return nullptr;
  }
  set_term(s);
  // From here the object owns the file and the screen, so its destructor cleans up both.
  std::unique_ptr<Terminal> t(new Terminal(file, s));
  cbreak();
  noecho();
  // Keeps Enter arriving as a carriage return instead of being turned into a newline; ReadKey
  // accepts either.
  nonl();
  keypad(stdscr, TRUE);
  // Waits only 25 ms to tell a lone Escape from the start of a key sequence.
  set_escdelay(25);
  // Codes above KEY_MAX cannot clash with those curses defines itself.
  t->controlPrior_ = KeyFor("\033[5;5~", KEY_MAX + 1);
  t->controlNext_ = KeyFor("\033[6;5~", KEY_MAX + 2);
  return t;
}

Terminal::~Terminal() {
  set_term(screen_);
  // The order matters: endwin still writes to the device, and delscreen must come before the file
  // is closed.
  endwin();
  delscreen(screen_);
  std::fclose(file_);
}

void Terminal::Show(const ScreenGrid& grid) {
  set_term(screen_);
  erase();
  if (grid.columns() > COLS || grid.rows() > LINES) {
    ShowTooSmall(grid);
    return;
  }
  for (int r = 0; r < grid.rows(); ++r) {
    for (int c = 0; c < grid.columns(); ++c) {
      const uint8_t a = grid.AttributeAt(c, r);
      attr_t attr = A_NORMAL;
      if (a & CELL_FOCUSED) attr |= A_REVERSE;
      if (a & CELL_DISABLED) attr |= A_DIM;
      if (a & CELL_ACCENT) attr |= A_BOLD;
      if (a & CELL_MNEMONIC) attr |= A_UNDERLINE;
      // setcchar expects a string ending in a null, even for one character.
      const wchar_t ch[2] = {static_cast<wchar_t>(grid.At(c, r)), L'\0'};
      cchar_t cell;
      setcchar(&cell, ch, attr, 0, nullptr);
      mvadd_wch(r, c, &cell);
    }
  }
  if (grid.cursorRow >= 0) {
    curs_set(1);
    move(grid.cursorRow, grid.cursorColumn);
  } else {
    // No focused control was drawn, so there is no place for a cursor.
    curs_set(0);
  }
  refresh();
}

// A frame cut at the terminal's edge would lose its buttons and labels without a word; one
// line says what size it needs instead, until the terminal grows (KEY_RESIZE draws again).
void Terminal::ShowTooSmall(const ScreenGrid& grid) {
  const std::string line = "Terminal too small: needs " + std::to_string(grid.columns()) + " x " +
                           std::to_string(grid.rows());
  curs_set(0);
  // The length limit keeps the message on one line of a narrow terminal.
  mvaddnstr(0, 0, line.c_str(), COLS);
  refresh();
}

bool Terminal::TranslateFunctionKey(int code, ComrtKey* key) const {
  switch (code) {
    case KEY_BTAB:
      *key = Virtual(VK_TAB, true);
      return true;
    case KEY_UP:
      *key = Virtual(VK_UP);
      return true;
    case KEY_DOWN:
      *key = Virtual(VK_DOWN);
      return true;
    case KEY_LEFT:
      *key = Virtual(VK_LEFT);
      return true;
    case KEY_RIGHT:
      *key = Virtual(VK_RIGHT);
      return true;
    case KEY_PPAGE:
      *key = Virtual(VK_PRIOR);
      return true;
    case KEY_NPAGE:
      *key = Virtual(VK_NEXT);
      return true;
    case KEY_HOME:
      *key = Virtual(VK_HOME);
      return true;
    case KEY_END:
      *key = Virtual(VK_END);
      return true;
    case KEY_BACKSPACE:
      *key = Virtual(VK_BACK);
      return true;
    case KEY_ENTER:
      *key = Virtual(VK_RETURN);
      return true;
    case KEY_RESIZE:  // an empty key: the frame only draws itself again
      *key = ComrtKey{};
      return true;
    default:
      break;
  }
  // These codes are only known at run time, so they cannot be case labels.
  if (code == controlPrior_)
    *key = Virtual(VK_PRIOR, false, true);
  else if (code == controlNext_)
    *key = Virtual(VK_NEXT, false, true);
  else
    return false;
  return true;
}

bool Terminal::ReadKey(ComrtKey* key) {
  set_term(screen_);
  // Only errors count towards the limit; ignored keys do not. A device that keeps failing thus
  // ends the read, and with it the frame, instead of looping forever.
  for (int errors = 0; errors < kErrorLimit;) {
    wint_t ch = 0;
    const int r = get_wch(&ch);
    if (r == ERR) {
      ++errors;
      continue;
    }
    if (r == KEY_CODE_YES) {
      // Function keys without a meaning here are skipped, and the read goes on.
      if (TranslateFunctionKey(static_cast<int>(ch), key)) return true;
      continue;
    }
    switch (ch) {
      case L'\t':
        *key = Virtual(VK_TAB);
        return true;
      case L'\r':
      case L'\n':
        *key = Virtual(VK_RETURN);
        return true;
      // Terminals differ in which of the two codes the Backspace key sends.
      case 127:
      case 8:
        *key = Virtual(VK_BACK);
        return true;
      case L' ':
        *key = Virtual(VK_SPACE);
        return true;
      case 27: {
        // Escape alone, or Alt with the key that follows at once.
        wint_t next = 0;
        timeout(30);
        const int r2 = get_wch(&next);
        // Restores the blocking read at once; otherwise later reads would time out and count as
        // errors.
        timeout(-1);
        // Escape followed within 30 ms by 'a' becomes Alt with 'a'. After a timeout, a function
        // key or a control character, only Escape is reported.
        if (r2 == OK && next > 0x20 && next != 127) {
          *key = ComrtKey{0, static_cast<WCHAR>(next), 0, 0, 1};
        } else {
          *key = Virtual(VK_ESCAPE);
        }
        return true;
      }
      default:
        // Other control characters, and characters that do not fit in one WCHAR, are ignored;
        // continue goes back to the outer loop.
        if (ch < 0x20 || ch > 0xFFFF) continue;
        *key = ComrtKey{0, static_cast<WCHAR>(ch), 0, 0, 0};
        return true;
    }
  }
  return false;
}

}  // namespace comrt::ui
