// What a test may put in place of the frame's terminal, and what the frame last drew; set
// only through the test copy of the runtime, which alone exports a way to reach them.
#pragma once

#include <string>

#include "runtime/ui/frame_key.h"

namespace comrt::ui {

struct FrameHookState {
  ComrtKeySource source = nullptr;
  void* context = nullptr;
  std::string device = "/dev/tty";
};

// A copy taken under the hooks' lock.
FrameHookState CurrentFrameHooks();
void SetFrameKeySource(ComrtKeySource source, void* context);
// Null restores "/dev/tty".
void SetFrameTerminal(const char* devicePath);

void RememberFrameScreen(std::string text);
std::string LastFrameScreen();

}  // namespace comrt::ui
