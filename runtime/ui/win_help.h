// The WinHelpW calls the runtime has accepted, for tests: there is no help viewer to show.
#pragma once

#include "comrt/ui.h"

namespace comrt::ui {

// Number of WinHelpW calls so far; fills the last one's file (up to cch characters with the
// terminator), command and data when given.
UINT WinHelpCalls(LPWSTR helpFile, UINT cch, UINT* command, ULONG_PTR* data);

}  // namespace comrt::ui
