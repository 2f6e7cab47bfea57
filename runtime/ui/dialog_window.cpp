/*
 * Builds dialogs from templates, passes their messages to the dialog procedure and steers the
 * keyboard within them. Creation puts the dialog and then its controls into the shared
 * WindowTable, sends WM_INITDIALOG, sets the first focus and only then shows the window.
 * HandleDialogKey finds the navigation root and the focused control, then moves the focus along
 * TabStops or within a radio group, or hands the key to the control. A dialog procedure can
 * destroy windows, so after calling one the code looks handles up again instead of keeping
 * pointers.
 */
#include "runtime/ui/dialog_window.h"

#include <algorithm>
#include <memory>
#include <new>

#include "runtime/ui/controls.h"

namespace comrt::ui {
namespace {

WindowTable& Table() { return WindowTable::Instance(); }

// Ignores case for A to Z only. The loop stops where either name ends, and the last comparison
// then demands that both do: "BUTTON" equals "Button", but "Button" and "ButtonEx" differ.
bool SameClass(const char16_t* a, const char16_t* b) {
  for (; *a != 0 && *b != 0; ++a, ++b) {
    auto lower = [](char16_t c) { return c >= u'A' && c <= u'Z' ? char16_t(c + 32) : c; };
    if (lower(*a) != lower(*b)) return false;
  }
  return *a == *b;
}

// Answers null for an unknown class, which CreateControl passes on and CreateControls turns into
// failure of the whole dialog.
std::unique_ptr<Window> MakeControl(const char16_t* className, HWND parent, int id, DWORD style,
                                    DWORD exStyle, RECT rect) {
  if (SameClass(className, WC_BUTTONW)) {
    return std::make_unique<ButtonControl>(WindowKind::Button, parent, id, style, exStyle, rect);
  }
  if (SameClass(className, WC_EDITW)) {
    return std::make_unique<EditControl>(WindowKind::Edit, parent, id, style, exStyle, rect);
  }
  if (SameClass(className, WC_STATICW)) {
    return std::make_unique<StaticControl>(WindowKind::Static, parent, id, style, exStyle, rect);
  }
  if (SameClass(className, WC_COMBOBOXW)) {
    return std::make_unique<ComboBoxControl>(WindowKind::ComboBox, parent, id, style, exStyle,
                                             rect);
  }
  if (SameClass(className, TRACKBAR_CLASSW)) {
    return std::make_unique<TrackbarControl>(WindowKind::Trackbar, parent, id, style, exStyle,
                                             rect);
  }
  return nullptr;
}

// Messages whose answer is the procedure's own return value rather than DWLP_MSGRESULT.
bool AnswersDirectly(UINT msg) { return msg == WM_INITDIALOG; }

bool Usable(const Window* w) { return w != nullptr && w->Visible() && w->Enabled(); }

void AddTabStops(HWND hwnd, std::vector<HWND>& out) {
  const Window* w = Table().Find(hwnd);
  if (w == nullptr) return;
  for (HWND child : w->children) {
    const Window* c = Table().Find(child);
    // A hidden or disabled nested dialog takes everything beneath it out of the Tab order.
    if (!Usable(c)) continue;
    // A nested dialog is never a stop itself; it either contributes its controls at this place in
    // the order or is passed over.
    if (c->kind == WindowKind::Dialog) {
      if ((c->exStyle & WS_EX_CONTROLPARENT) != 0) AddTabStops(child, out);
      continue;
    }
    if ((c->style & WS_TABSTOP) == 0 || !c->TakesFocus()) continue;
    const auto* button = dynamic_cast<const ButtonControl*>(c);
    // Without a checked member in its group, each radio button that has WS_TABSTOP remains a stop.
    if (button != nullptr && button->IsRadio() && button->check != BST_CHECKED) {
      const auto group = GroupOf(child);
      const bool mateChecked = std::any_of(group.begin(), group.end(), [](HWND h) {
        const auto* b = dynamic_cast<const ButtonControl*>(Table().Find(h));
        return b != nullptr && b->IsRadio() && b->check == BST_CHECKED;
      });
      if (mateChecked) continue;
    }
    out.push_back(child);
  }
}

void MoveInRadioGroup(HWND focus, bool forward) {
  std::vector<HWND> radios;
  for (HWND h : GroupOf(focus)) {
    const auto* b = dynamic_cast<const ButtonControl*>(Table().Find(h));
    if (b != nullptr && b->IsRadio() && Usable(b)) radios.push_back(h);
  }
  const auto at = std::find(radios.begin(), radios.end(), focus);
  // Happens when the focused button is itself hidden or disabled and so was not collected.
  if (at == radios.end()) return;
  const size_t n = radios.size();
  const size_t i = static_cast<size_t>(at - radios.begin());
  // Wraps at both ends: of three buttons, index 2 goes forward to 0 and index 0 back to 2. Adding
  // n first keeps the unsigned subtraction from going below zero.
  const HWND next = radios[forward ? (i + 1) % n : (i + n - 1) % n];
  Table().SetFocus(next);
  // Arriving by arrow key also clicks, so an automatic radio button becomes checked and the
  // program gets BN_CLICKED.
  if (auto* b = dynamic_cast<ButtonControl*>(Table().Find(next))) b->Click();
}

void Navigate(HWND root, bool backwards) {
  const auto stops = TabStops(root);
  if (stops.empty()) return;
  const auto at = std::find(stops.begin(), stops.end(), Table().focus());
  size_t next = 0;
  // With the focus on none of the stops, Tab enters at the first and Shift+Tab at the last.
  if (at == stops.end()) {
    next = backwards ? stops.size() - 1 : 0;
  } else {
    const size_t i = static_cast<size_t>(at - stops.begin());
    next = backwards ? (i + stops.size() - 1) % stops.size() : (i + 1) % stops.size();
  }
  FocusForNavigation(stops[next]);
}

}  // namespace

DialogWindow::DialogWindow(HWND parentWindow, DWORD s, DWORD ex, RECT r, DLGPROC p)
    : Window(WindowKind::Dialog, parentWindow, 0, s, ex, r), proc(p) {}

LRESULT DialogWindow::Handle(UINT msg, WPARAM wParam, LPARAM lParam) {
  // The procedure may destroy this dialog, so what is needed later is copied first and no member
  // is touched after the call until the table has confirmed the window.
  const HWND self = handle;
  const DLGPROC procedure = proc;
  // A dialog without a procedure acts like one that handles nothing.
  const INT_PTR answer = procedure == nullptr ? 0 : procedure(self, msg, wParam, lParam);
  auto* dialog = dynamic_cast<DialogWindow*>(Table().Find(self));
  if (dialog == nullptr) return answer;
  // Nonzero means handled. The result is then what the procedure stored in msgResult, except for
  // WM_INITDIALOG, where the returned value itself decides about the focus.
  if (answer != 0) return AnswersDirectly(msg) ? answer : dialog->msgResult;
  // The qualified call reaches the base class directly; a virtual one would come back here without
  // end.
  return dialog->Window::Handle(msg, wParam, lParam);
}

// Position and size scale alike: 5, 10, 50, 14 gives left 10, top 20, right 110, bottom 48.
RECT DialogUnitsToPixels(short x, short y, short cx, short cy) {
  const LONG left = x * kDialogUnitPixels, top = y * kDialogUnitPixels;
  return RECT{left, top, left + cx * kDialogUnitPixels, top + cy * kDialogUnitPixels};
}

HWND CreateControl(HWND parent, const char16_t* className, const char16_t* text, int id,
                   DWORD style, DWORD exStyle, RECT rect) {
  std::unique_ptr<Window> w =
      className == nullptr ? std::make_unique<DialogWindow>(parent, style, exStyle, rect, nullptr)
                           : MakeControl(className, parent, id, style, exStyle, rect);
  if (w == nullptr) return nullptr;
  // Set directly, not through WM_SETTEXT, so a new edit box sends no EN_CHANGE.
  w->text = TextOf(text);
  return Table().Add(std::move(w));
}

namespace {

// False when a control class is unknown or memory runs out; the caller removes the dialog.
bool CreateControls(const DialogTemplate& t, HWND dialog) {
  try {
    for (UINT i = 0; i < t.itemCount; ++i) {
      const DialogItemTemplate& item = t.items[i];
      // CreateControl would take a missing class name as a plain dialog, so a template item
      // without one is refused here.
      if (item.className == nullptr ||
          CreateControl(dialog, item.className, item.text, item.id,
                        item.style | WS_CHILD | WS_VISIBLE, item.exStyle,
                        DialogUnitsToPixels(item.x, item.y, item.cx, item.cy)) == nullptr) {
        return false;
      }
    }
    return true;
  } catch (const std::bad_alloc&) {
    return false;
  }
}

}  // namespace

HWND CreateDialogFromTemplate(const DialogTemplate& t, HWND parent, DLGPROC proc,
                              LPARAM initParam) {
  // Created hidden whatever the template says, so that WM_INITDIALOG can fill the dialog before it
  // appears; the last step applies WS_VISIBLE.
  auto dialog = std::make_unique<DialogWindow>(parent, t.style & ~WS_VISIBLE, t.exStyle,
                                               DialogUnitsToPixels(t.x, t.y, t.cx, t.cy), proc);
  dialog->text = TextOf(t.caption);
  dialog->templateSize = SIZE{t.cx, t.cy};
  const HWND hwnd = Table().Add(std::move(dialog));
  if (!CreateControls(t, hwnd)) {
    Table().Remove(hwnd);
    return nullptr;
  }
  const auto stops = TabStops(hwnd);
  const HWND first = stops.empty() ? nullptr : stops.front();
  const LRESULT focusDefault =
      SendMessageW(hwnd, WM_INITDIALOG, reinterpret_cast<WPARAM>(first), initParam);
  // The procedure may have ended the dialog during WM_INITDIALOG.
  if (Table().Find(hwnd) == nullptr) return nullptr;
  // A zero answer means the procedure has placed the focus itself. The first stop is looked up
  // again, as it may have been destroyed meanwhile.
  if (focusDefault != 0 && first != nullptr && Table().Find(first) != nullptr) {
    FocusForNavigation(first);
  }
  if ((t.style & WS_VISIBLE) != 0) ShowWindow(hwnd, SW_SHOW);
  return hwnd;
}

std::vector<HWND> TabStops(HWND root) {
  std::vector<HWND> out;
  AddTabStops(root, out);
  return out;
}

HWND NavigationRoot(HWND dialog) {
  HWND root = dialog;
  // Climbs while the current dialog has WS_EX_CONTROLPARENT and sits directly in another dialog. A
  // page with that style inside a frame without it gives the frame.
  for (const Window* w = Table().Find(root); w != nullptr && (w->exStyle & WS_EX_CONTROLPARENT);) {
    const Window* parent = Table().Find(w->parent);
    if (parent == nullptr || parent->kind != WindowKind::Dialog) break;
    root = parent->handle;
    w = parent;
  }
  return root;
}

void FocusForNavigation(HWND control) {
  Table().SetFocus(control);
  // Done after the focus change, because WM_KILLFOCUS clears the flag.
  if (auto* edit = dynamic_cast<EditControl*>(Table().Find(control))) edit->selectedAll = true;
}

// TRUE means the key has been dealt with, even if no control acted on it; FALSE leaves the message
// to the caller.
BOOL HandleDialogKey(HWND dialog, const MSG& msg) {
  if (Table().Find(dialog) == nullptr) return FALSE;
  if (msg.hwnd != dialog && !Table().IsWithin(dialog, msg.hwnd)) return FALSE;
  const HWND root = NavigationRoot(dialog);
  const HWND focus = Table().focus();
  // Keys go to the control with the focus, whatever window the message names; with the focus
  // outside the root there is no target.
  Window* target = Table().IsWithin(root, focus) ? Table().Find(focus) : nullptr;
  switch (msg.message) {
    case WM_KEYDOWN: {
      const auto vk = static_cast<WORD>(msg.wParam);
      if (vk == VK_TAB) {
        // A negative key state means that the key is down.
        Navigate(root, Table().KeyState(VK_SHIFT) < 0);
        return TRUE;
      }
      if (target == nullptr || !target->Enabled()) return TRUE;
      auto* button = dynamic_cast<ButtonControl*>(target);
      // Arrows move only between automatic radio buttons; for other controls they are ordinary
      // keys.
      if (button != nullptr && button->Type() == BS_AUTORADIOBUTTON &&
          (vk == VK_LEFT || vk == VK_RIGHT || vk == VK_UP || vk == VK_DOWN)) {
        MoveInRadioGroup(focus, vk == VK_RIGHT || vk == VK_DOWN);
        return TRUE;
      }
      target->OnKeyDown(vk);
      return TRUE;
    }
    case WM_KEYUP:
      // No test for a disabled control here: the OnKeyUp and OnChar handlers of the controls make
      // it themselves.
      if (target != nullptr) target->OnKeyUp(static_cast<WORD>(msg.wParam));
      return TRUE;
    case WM_CHAR:
      if (target != nullptr) target->OnChar(static_cast<WCHAR>(msg.wParam));
      return TRUE;
    default:
      return FALSE;
  }
}

}  // namespace comrt::ui
