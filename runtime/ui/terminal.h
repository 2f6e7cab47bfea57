// The terminal the frame draws on, through ncurses on the controlling terminal device.
#pragma once

#include <cstdio>
#include <memory>
#include <string>

#include "runtime/ui/frame_key.h"
#include "runtime/ui/screen_grid.h"

struct screen;

namespace comrt::ui {

class Terminal {
 public:
  // Null when the device cannot be opened or TERM names no terminal with cursor addressing;
  // nothing is drawn then.
  static std::unique_ptr<Terminal> Open(const std::string& device);
  ~Terminal();
  Terminal(const Terminal&) = delete;
  Terminal& operator=(const Terminal&) = delete;

  void Show(const ScreenGrid& grid);
  // The next key as the frame understands it; false when input has ended.
  bool ReadKey(ComrtKey* key);

 private:
  Terminal(FILE* file, screen* screen);
  void ShowTooSmall(const ScreenGrid& grid);
  bool TranslateFunctionKey(int code, ComrtKey* key) const;

  FILE* file_;
  screen* screen_;
  int controlPrior_ = 0;
  int controlNext_ = 0;
};

}  // namespace comrt::ui
