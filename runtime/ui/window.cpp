/*
 * Keeps windows in a map from handle to owned object and gives them their default message
 * handling. Parent and child refer to each other by handle, not pointer, so each step goes through
 * Find and a destroyed window simply reads as null. Focus and modifier state live in the same
 * single table. Text messages end in TextOf and CopyText, which settle null strings and short
 * buffers.
 */
#include "runtime/ui/window.h"

#include <algorithm>

namespace comrt::ui {

Window::Window(WindowKind k, HWND p, int i, DWORD s, DWORD ex, RECT r)
    : kind(k), parent(p), id(i), style(s), exStyle(ex), rect(r) {}

LRESULT Window::Handle(UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_SETTEXT:
      text = TextOf(reinterpret_cast<LPCWSTR>(lParam));
      return TRUE;
    case WM_GETTEXT:
      return CopyText(text, wParam, lParam);
    case WM_GETTEXTLENGTH:
      return static_cast<LRESULT>(text.size());
    default:
      return 0;
  }
}

bool Window::OnKeyDown(WORD) { return false; }
void Window::OnKeyUp(WORD) {}
void Window::OnChar(WCHAR) {}

void Window::Notify(WORD code) const {
  SendMessageW(parent, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(id), code),
               reinterpret_cast<LPARAM>(handle));
}

WindowTable& WindowTable::Instance() {
  static WindowTable table;
  return table;
}

HWND WindowTable::Add(std::unique_ptr<Window> window) {
  const uintptr_t key = next_;
  // Handles only grow, 0x10010, then 0x10014, so a stale handle doesn't come to mean a newer
  // window.
  next_ += 4;
  HWND hwnd = reinterpret_cast<HWND>(key);
  window->handle = hwnd;
  if (Window* parent = Find(window->parent)) parent->children.push_back(hwnd);
  windows_.emplace(key, std::move(window));
  return hwnd;
}

Window* WindowTable::Find(HWND hwnd) const {
  auto it = windows_.find(reinterpret_cast<uintptr_t>(hwnd));
  return it == windows_.end() ? nullptr : it->second.get();
}

void WindowTable::Collect(HWND hwnd, std::vector<HWND>& out) const {
  const Window* w = Find(hwnd);
  if (w == nullptr) return;
  out.push_back(hwnd);
  for (HWND child : w->children) Collect(child, out);
}

void WindowTable::Remove(HWND hwnd) {
  Window* w = Find(hwnd);
  if (w == nullptr) return;
  if (Window* parent = Find(w->parent)) std::erase(parent->children, hwnd);
  std::vector<HWND> doomed;
  // Handles are gathered before anything is erased, since erasing a window also destroys its list
  // of children.
  Collect(hwnd, doomed);
  for (HWND h : doomed) {
    if (h == focus_) focus_ = nullptr;
    windows_.erase(reinterpret_cast<uintptr_t>(h));
  }
}

bool WindowTable::IsWithin(HWND ancestor, HWND hwnd) const {
  // The walk starts at the window itself, so a window counts as within itself.
  for (const Window* w = Find(hwnd); w != nullptr; w = Find(w->parent)) {
    if (w->handle == ancestor) return true;
  }
  return false;
}

void WindowTable::MoveToFront(HWND child) {
  Window* w = Find(child);
  Window* parent = w == nullptr ? nullptr : Find(w->parent);
  if (parent == nullptr) return;
  std::erase(parent->children, child);
  parent->children.insert(parent->children.begin(), child);
}

HWND WindowTable::SetFocus(HWND hwnd) {
  const HWND old = focus_;
  if (old == hwnd) return old;
  // Stored before either message, so a handler that asks for the focus already sees the new one.
  // Each window is looked up just before its own message, because the WM_KILLFOCUS handler may
  // have destroyed the window about to gain focus.
  focus_ = hwnd;
  if (Find(old) != nullptr) SendMessageW(old, WM_KILLFOCUS, reinterpret_cast<WPARAM>(hwnd), 0);
  if (Find(hwnd) != nullptr) SendMessageW(hwnd, WM_SETFOCUS, reinterpret_cast<WPARAM>(old), 0);
  return old;
}

SHORT WindowTable::KeyState(int virtualKey) const {
  const bool down = (virtualKey == VK_SHIFT && shift_) || (virtualKey == VK_CONTROL && control_) ||
                    (virtualKey == VK_MENU && alt_);
  // 0x8000 - 0x10000 is -32768: only the top bit is set, so callers can test for a negative
  // result.
  return down ? static_cast<SHORT>(0x8000 - 0x10000) : 0;
}

std::u16string TextOf(LPCWSTR text) { return text == nullptr ? std::u16string() : text; }

LRESULT CopyText(const std::u16string& text, WPARAM maxCount, LPARAM buffer) {
  auto* out = reinterpret_cast<WCHAR*>(buffer);
  if (out == nullptr || maxCount == 0) return 0;
  // With maxCount 4, "Hello" is copied as "Hel" plus the terminator, and 3 is returned.
  const size_t n = std::min<size_t>(text.size(), maxCount - 1);
  std::copy_n(text.data(), n, out);
  out[n] = 0;
  return static_cast<LRESULT>(n);
}

}  // namespace comrt::ui
