// Test hooks of the runtime. They exist only in the test copy of libcomrt that the project's
// tests link; the shipped library neither exports them nor installs this header.
#pragma once

#include <cstddef>

#include "comrt/ui.h"
#include "runtime/ui/frame_key.h"

// While a source is set the frame reads it instead of the terminal and draws only into its
// in-memory screen. Null restores the terminal.
COMRT_API void ComrtSetKeySourceForTesting(ComrtKeySource source, void* context);
// The terminal device the frame opens; null restores "/dev/tty".
COMRT_API void ComrtSetTerminalForTesting(const char* devicePath);
// The frame's last drawn screen as UTF-8 lines joined by '\n', trailing blanks trimmed.
// Answers the bytes needed including the terminator; copies what fits.
COMRT_API size_t ComrtFrameScreenTextForTesting(char* buffer, size_t size);
// The same layout for one dialog drawn on its own.
COMRT_API size_t ComrtDialogScreenTextForTesting(HWND dialog, char* buffer, size_t size);
// The frame with page objects the caller made, instead of classes to create.
COMRT_API HRESULT ComrtShowPropertyFrameWithPages(HWND owner, LPCOLESTR caption, ULONG cObjects,
                                                  IUnknown** objects, ULONG cPages,
                                                  IPropertyPage** pages, LCID lcid);
// Number of WinHelpW calls so far; fills the last one's file (up to cch characters with the
// terminator), command and data when given.
COMRT_API UINT ComrtWinHelpCallsForTesting(LPWSTR helpFile, UINT cch, UINT* command,
                                           ULONG_PTR* data);
