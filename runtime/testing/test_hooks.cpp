/*
 * Gives callers outside the runtime exported C entry points to drive its terminal UI and read back
 * what it draws, by forwarding to comrt::ui. The setters choose where keys come from and which
 * terminal is used, and the text functions copy a screen into the caller's buffer.
 */
#include "runtime/testing/comrt_testing.h"
#include "runtime/ui/frame_hooks.h"
#include "runtime/ui/property_frame.h"
#include "runtime/ui/screen_grid.h"
#include "runtime/ui/win_help.h"

COMRT_API void ComrtSetKeySourceForTesting(ComrtKeySource source, void* context) {
  comrt::ui::SetFrameKeySource(source, context);
}

COMRT_API void ComrtSetTerminalForTesting(const char* devicePath) {
  comrt::ui::SetFrameTerminal(devicePath);
}

COMRT_API size_t ComrtFrameScreenTextForTesting(char* buffer, size_t size) {
  return comrt::ui::CopyOut(comrt::ui::LastFrameScreen(), buffer, size);
}

COMRT_API size_t ComrtDialogScreenTextForTesting(HWND dialog, char* buffer, size_t size) {
  // Draws into a temporary grid of the dialog's own cell size, rather than reading the last frame
  // screen.
  const SIZE cells = comrt::ui::DialogCells(dialog);
  comrt::ui::ScreenGrid grid(cells.cx, cells.cy);
  comrt::ui::DrawDialog(grid, dialog, 0, 0);
  return comrt::ui::CopyOut(grid.Text(), buffer, size);
}

// The HWND argument is ignored; the remaining arguments pass through unchanged.
COMRT_API HRESULT ComrtShowPropertyFrameWithPages(HWND, LPCOLESTR caption, ULONG cObjects,
                                                  IUnknown** objects, ULONG cPages,
                                                  IPropertyPage** pages, LCID lcid) {
  return comrt::ui::ShowPropertyFrameWithPages(caption, cObjects, objects, cPages, pages, lcid);
}

COMRT_API UINT ComrtWinHelpCallsForTesting(LPWSTR helpFile, UINT cch, UINT* command,
                                           ULONG_PTR* data) {
  return comrt::ui::WinHelpCalls(helpFile, cch, command, data);
}
