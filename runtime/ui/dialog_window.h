// Dialog windows: creation from a template, the dialog procedure's message routing, and the
// keyboard navigation of IsDialogMessageW.
#pragma once

#include <vector>

#include "runtime/ui/window.h"

namespace comrt::ui {

class DialogWindow : public Window {
 public:
  DialogWindow(HWND parent, DWORD style, DWORD exStyle, RECT rect, DLGPROC proc);
  LRESULT Handle(UINT msg, WPARAM wParam, LPARAM lParam) override;

  DLGPROC proc;
  LONG_PTR msgResult = 0;
  LONG_PTR dialogUser = 0;
  SIZE templateSize{};  // dialog units
};

// A dialog unit is 2 pixels on both axes, and a character cell 6 x 16 pixels: 3 x 8 dialog
// units. A template's widths are made for a proportional font, which fits about four
// characters in 12 units; at 3 units a cell, each label of the settings pages keeps its text
// whole in the width its template gives it.
constexpr LONG kDialogUnitPixels = 2;
constexpr LONG kCellWidth = 6;
constexpr LONG kCellHeight = 16;
RECT DialogUnitsToPixels(short x, short y, short cx, short cy);

// Creates the controls of a template, then WM_INITDIALOG; null when a control class is
// unknown.
HWND CreateDialogFromTemplate(const DialogTemplate& dialogTemplate, HWND parent, DLGPROC proc,
                              LPARAM initParam);
// Creates one control (or a plain dialog when className is null) beneath parent.
HWND CreateControl(HWND parent, const char16_t* className, const char16_t* text, int id,
                   DWORD style, DWORD exStyle, RECT rect);

// The controls Tab visits under root, in order: visible, enabled tab stops, descending into
// control parents; of a radio group with a checked member only that member.
std::vector<HWND> TabStops(HWND root);
// The outermost dialog whose navigation a (control-parent) dialog shares.
HWND NavigationRoot(HWND dialog);
// Moves the focus to a control as Tab does: an edit box gets its whole text selected.
void FocusForNavigation(HWND control);
BOOL HandleDialogKey(HWND dialog, const MSG& msg);

}  // namespace comrt::ui
