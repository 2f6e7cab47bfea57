// Whether a terminal type can show the frame, asked of terminfo before any screen is made.
#pragma once

namespace comrt::ui {

// True when terminfo knows the type and it can address the cursor. Kept apart from the
// screen code, since terminfo's header defines capability names as macros.
bool TerminalTypeUsable(const char* term, int fd);

}  // namespace comrt::ui
