#include "runtime/ui/terminal_probe.h"

#include <curses.h>
#include <term.h>

namespace comrt::ui {

// newterm leaks its half-made screen when the type is unknown, so the type is checked here
// first with a description that is released again.
bool TerminalTypeUsable(const char* term, int fd) {
  int status = 0;
  TERMINAL* previous = cur_term;
  if (setupterm(term, fd, &status) != OK) {
    set_curterm(previous);
    return false;
  }
  char* cup = tigetstr("cup");
  const bool usable = cup != nullptr && cup != reinterpret_cast<char*>(-1);
  del_curterm(cur_term);
  set_curterm(previous);
  return usable;
}

}  // namespace comrt::ui
