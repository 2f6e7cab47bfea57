// The controls the settings dialogs use, with the platform's notification rules: a program's
// own changes (BM_SETCHECK, CB_SETCURSEL, TBM_SETPOS) send nothing, a user's action does;
// WM_SETTEXT on an edit box sends EN_CHANGE; its text limit applies to typing only.
#pragma once

#include <string>
#include <vector>

#include "runtime/ui/window.h"

namespace comrt::ui {

class ButtonControl : public Window {
 public:
  using Window::Window;
  LRESULT Handle(UINT msg, WPARAM wParam, LPARAM lParam) override;
  bool OnKeyDown(WORD virtualKey) override;
  void OnKeyUp(WORD virtualKey) override;
  bool TakesFocus() const override { return Type() != BS_GROUPBOX; }

  DWORD Type() const { return style & BS_TYPEMASK; }
  bool IsRadio() const { return Type() == BS_AUTORADIOBUTTON || Type() == BS_RADIOBUTTON; }
  // A user's click: an automatic check box toggles, an automatic radio button checks itself
  // and clears its group; then BN_CLICKED.
  void Click();

  WPARAM check = BST_UNCHECKED;
};

class EditControl : public Window {
 public:
  using Window::Window;
  LRESULT Handle(UINT msg, WPARAM wParam, LPARAM lParam) override;
  void OnChar(WCHAR ch) override;
  bool TakesFocus() const override { return true; }

  size_t limit = 32767;
  bool selectedAll = false;  // typing replaces the whole text
};

class ComboBoxControl : public Window {
 public:
  using Window::Window;
  LRESULT Handle(UINT msg, WPARAM wParam, LPARAM lParam) override;
  bool OnKeyDown(WORD virtualKey) override;
  bool TakesFocus() const override { return true; }

  struct Item {
    std::u16string text;
    LPARAM data = 0;
  };
  std::vector<Item> items;
  int selection = -1;

 private:
  LRESULT Insert(int index, LPCWSTR text);
  bool Valid(WPARAM index) const { return static_cast<size_t>(index) < items.size(); }
};

class TrackbarControl : public Window {
 public:
  using Window::Window;
  LRESULT Handle(UINT msg, WPARAM wParam, LPARAM lParam) override;
  bool OnKeyDown(WORD virtualKey) override;
  void OnKeyUp(WORD virtualKey) override;
  bool TakesFocus() const override { return true; }

  // Computed in 64 bits so that a step past either end of a 32-bit range cannot overflow.
  LONG Clamp(int64_t value) const;

  LONG minimum = 0, maximum = 100, position = 0;
  LONG pageSize = 20, lineSize = 1, tickFrequency = 1;

 private:
  void Scroll(WORD code) const;
};

// Statics take neither focus nor input; they only show their text.
class StaticControl : public Window {
 public:
  using Window::Window;
};

// Radio buttons share a group from a control with WS_GROUP up to the next one.
std::vector<HWND> GroupOf(HWND control);

}  // namespace comrt::ui
