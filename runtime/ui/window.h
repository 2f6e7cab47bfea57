// The window table: every window and control by handle, the focus and the key modifiers.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "comrt/ui.h"

namespace comrt::ui {

enum class WindowKind { Dialog, Button, Edit, Static, ComboBox, Trackbar };

class Window {
 public:
  Window(WindowKind kind, HWND parent, int id, DWORD style, DWORD exStyle, RECT rect);
  virtual ~Window() = default;
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;

  // The window's own processing of a message. May run callbacks that destroy this window,
  // so implementations touch no member after sending anything.
  virtual LRESULT Handle(UINT msg, WPARAM wParam, LPARAM lParam);
  // Keyboard input while the window has the focus; false when the key is not its own.
  virtual bool OnKeyDown(WORD virtualKey);
  virtual void OnKeyUp(WORD virtualKey);
  virtual void OnChar(WCHAR ch);
  virtual bool TakesFocus() const { return false; }

  bool Enabled() const { return (style & WS_DISABLED) == 0; }
  bool Visible() const { return (style & WS_VISIBLE) != 0; }

  const WindowKind kind;
  HWND handle = nullptr;
  HWND parent;
  std::vector<HWND> children;
  int id;
  DWORD style;
  DWORD exStyle;
  RECT rect;  // pixels, relative to the parent
  std::u16string text;
  LONG_PTR userData = 0;

 protected:
  // WM_COMMAND to the parent; the last thing a handler does.
  void Notify(WORD code) const;
};

class WindowTable {
 public:
  static WindowTable& Instance();

  HWND Add(std::unique_ptr<Window> window);
  Window* Find(HWND hwnd) const;
  // Removes the window and everything beneath it; the focus inside it is dropped silently.
  void Remove(HWND hwnd);
  bool IsWithin(HWND ancestor, HWND hwnd) const;
  void MoveToFront(HWND child);

  HWND focus() const { return focus_; }
  HWND SetFocus(HWND hwnd);

  void SetModifiers(bool shift, bool control, bool alt) {
    shift_ = shift;
    control_ = control;
    alt_ = alt;
  }
  SHORT KeyState(int virtualKey) const;

 private:
  void Collect(HWND hwnd, std::vector<HWND>& out) const;

  std::map<uintptr_t, std::unique_ptr<Window>> windows_;
  uintptr_t next_ = 0x10010;
  HWND focus_ = nullptr;
  bool shift_ = false, control_ = false, alt_ = false;
};

// Characters for text messages: null reads as empty.
std::u16string TextOf(LPCWSTR text);
// WM_GETTEXT's copy: at most maxCount - 1 characters and a terminator; the count copied.
LRESULT CopyText(const std::u16string& text, WPARAM maxCount, LPARAM buffer);

}  // namespace comrt::ui
