/*
 * Gives buttons, edit boxes, drop-down lists and trackbars their behaviour. Messages enter through
 * each class's Handle, which answers its own cases and leaves the rest to Window::Handle; the
 * keyboard enters through OnKeyDown, OnKeyUp and OnChar. Both paths work on the same public
 * fields. A control changes its state before it calls Notify or sends WM_HSCROLL, so a program
 * that queries it from the notification sees the new value.
 */
#include "runtime/ui/controls.h"

#include <algorithm>
#include <new>
#include <utility>

namespace comrt::ui {
namespace {

WindowTable& Table() { return WindowTable::Instance(); }

// Shared by key press and release, so that TB_ENDTRACK is sent only for keys that also scroll.
bool IsTrackbarKey(WORD vk) {
  return vk == VK_LEFT || vk == VK_UP || vk == VK_RIGHT || vk == VK_DOWN || vk == VK_PRIOR ||
         vk == VK_NEXT || vk == VK_HOME || vk == VK_END;
}

}  // namespace

// Widens from the control back to the nearest sibling with WS_GROUP and forward to just before the
// next one. With children A (WS_GROUP), B, C (WS_GROUP), D, the group of B is A and B, that of C
// is C and D. Other kinds of control are included, so callers filter. An unknown control or parent
// gives an empty list.
std::vector<HWND> GroupOf(HWND control) {
  const Window* w = Table().Find(control);
  const Window* parent = w == nullptr ? nullptr : Table().Find(w->parent);
  if (parent == nullptr) return {};
  const auto& siblings = parent->children;
  const auto at = std::find(siblings.begin(), siblings.end(), control);
  auto first = at;
  while (first != siblings.begin() && (Table().Find(*first)->style & WS_GROUP) == 0) --first;
  // Starts one past the control, so that its own WS_GROUP does not end the range.
  auto last = at + 1;
  while (last != siblings.end() && (Table().Find(*last)->style & WS_GROUP) == 0) ++last;
  return {first, last};
}

// --- Buttons ---------------------------------------------------------------------------

LRESULT ButtonControl::Handle(UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case BM_GETCHECK:
      return static_cast<LRESULT>(check);
    case BM_SETCHECK:
      // Stored as given; the other radio buttons of the group keep their state, which only Click
      // clears.
      check = wParam;
      return 0;
    case BM_CLICK:
      // Click does not test for a disabled button itself, so its callers here do.
      if (Enabled()) Click();
      return 0;
    default:
      return Window::Handle(msg, wParam, lParam);
  }
}

void ButtonControl::Click() {
  switch (Type()) {
    case BS_GROUPBOX:
      return;
    case BS_AUTOCHECKBOX:
      // Any state other than checked, the indeterminate one included, becomes checked.
      check = check == BST_CHECKED ? BST_UNCHECKED : BST_CHECKED;
      break;
    case BS_AUTORADIOBUTTON:
      // The group contains this button too, so it is cleared with its mates and must be checked
      // after the loop.
      for (HWND mate : GroupOf(handle)) {
        auto* b = dynamic_cast<ButtonControl*>(Table().Find(mate));
        if (b != nullptr && b->IsRadio()) b->check = BST_UNCHECKED;
      }
      check = BST_CHECKED;
      break;
    // Push buttons and the non-automatic kinds only notify; changing their check state is left to
    // the program.
    default:
      break;
  }
  Notify(BN_CLICKED);
}

// Space is claimed on press but clicks on release, so a key held down and repeating gives one
// click.
bool ButtonControl::OnKeyDown(WORD virtualKey) { return virtualKey == VK_SPACE; }

void ButtonControl::OnKeyUp(WORD virtualKey) {
  if (virtualKey == VK_SPACE && Enabled()) Click();
}

// --- Edit boxes ------------------------------------------------------------------------

LRESULT EditControl::Handle(UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_SETTEXT:
      text = TextOf(reinterpret_cast<LPCWSTR>(lParam));
      selectedAll = false;
      Notify(EN_CHANGE);
      return TRUE;
    case EM_LIMITTEXT:
      // Zero asks for the largest limit. Text already longer than a new limit is kept.
      limit = wParam == 0 ? 0x7FFFFFFE : wParam;
      return 0;
    case EM_GETLIMITTEXT:
      return static_cast<LRESULT>(limit);
    case EM_SETSEL:
      // Only "everything" or "nothing" is recorded: for "abc", 0 to -1 and 0 to 3 select all,
      // while 0 to 2 counts as no selection.
      selectedAll = wParam == 0 && (lParam == -1 || lParam >= static_cast<LPARAM>(text.size()));
      return 0;
    case WM_SETFOCUS:
      Notify(EN_SETFOCUS);
      return 0;
    case WM_KILLFOCUS:
      selectedAll = false;
      Notify(EN_KILLFOCUS);
      return 0;
    default:
      return Window::Handle(msg, wParam, lParam);
  }
}

void EditControl::OnChar(WCHAR ch) {
  if (!Enabled()) return;
  // VK_BACK has the same value as the backspace character, so it can be compared with a typed one.
  if (ch == VK_BACK) {
    if (text.empty()) return;
    if (selectedAll) {
      text.clear();
    } else {
      text.pop_back();
    }
    selectedAll = false;
    Notify(EN_CHANGE);
    return;
  }
  // Other control characters, such as Tab and Enter, never become text.
  if (ch < 0x20) return;
  if ((style & ES_NUMBER) != 0 && (ch < u'0' || ch > u'9')) return;
  // A selected text is about to be replaced and does not count towards the limit. With limit 3 and
  // "abc", typing x is ignored, but with everything selected it gives "x".
  const size_t kept = selectedAll ? 0 : text.size();
  if (kept + 1 > limit) return;
  text.resize(kept);
  text.push_back(ch);
  selectedAll = false;
  Notify(EN_CHANGE);
}

// --- Combo boxes (drop-down lists) -----------------------------------------------------

LRESULT ComboBoxControl::Insert(int index, LPCWSTR itemText) {
  // A negative index, as CB_ADDSTRING passes, or one past the end appends.
  const size_t at = index < 0 || static_cast<size_t>(index) > items.size()
                        ? items.size()
                        : static_cast<size_t>(index);
  try {
    items.insert(items.begin() + static_cast<ptrdiff_t>(at), Item{TextOf(itemText), 0});
  } catch (const std::bad_alloc&) {
    return CB_ERRSPACE;
  }
  // Keeps the same item selected: with selection 2, inserting at 1 or 2 moves it to 3. No
  // selection, -1, stays below every position.
  if (selection >= static_cast<int>(at)) ++selection;
  return static_cast<LRESULT>(at);
}

LRESULT ComboBoxControl::Handle(UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case CB_ADDSTRING:
      return Insert(-1, reinterpret_cast<LPCWSTR>(lParam));
    case CB_INSERTSTRING:
      return Insert(static_cast<int>(wParam), reinterpret_cast<LPCWSTR>(lParam));
    case CB_DELETESTRING:
      if (!Valid(wParam)) return CB_ERR;
      items.erase(items.begin() + static_cast<ptrdiff_t>(wParam));
      // Deleting the selected item leaves none selected; deleting an earlier one moves the
      // selection down, from 3 to 2. After the first case -1 cannot pass the second test.
      if (selection == static_cast<int>(wParam)) selection = -1;
      if (selection > static_cast<int>(wParam)) --selection;
      return static_cast<LRESULT>(items.size());
    case CB_RESETCONTENT:
      items.clear();
      selection = -1;
      return 0;
    case CB_GETCOUNT:
      return static_cast<LRESULT>(items.size());
    case CB_GETCURSEL:
      return selection;
    case CB_SETCURSEL:
      // An index out of range, such as -1, clears the selection and answers CB_ERR.
      selection = Valid(wParam) ? static_cast<int>(wParam) : -1;
      return selection < 0 ? CB_ERR : selection;
    case CB_GETLBTEXTLEN:
      return Valid(wParam) ? static_cast<LRESULT>(items[wParam].text.size()) : CB_ERR;
    case CB_GETLBTEXT:
      if (!Valid(wParam) || lParam == 0) return CB_ERR;
      // The message carries no buffer size, so the whole text and its terminator are allowed for;
      // the caller's buffer must have room for CB_GETLBTEXTLEN plus one.
      return CopyText(items[wParam].text, items[wParam].text.size() + 1, lParam);
    case CB_SETITEMDATA:
      if (!Valid(wParam)) return CB_ERR;
      items[wParam].data = lParam;
      return 0;
    case CB_GETITEMDATA:
      return Valid(wParam) ? items[wParam].data : CB_ERR;
    case WM_GETTEXT:
      // The box's window text is that of the selected item, or empty without one.
      return CopyText(selection < 0 ? std::u16string() : items[selection].text, wParam, lParam);
    case WM_GETTEXTLENGTH:
      return selection < 0 ? 0 : static_cast<LRESULT>(items[selection].text.size());
    case WM_SETFOCUS:
      Notify(CBN_SETFOCUS);
      return 0;
    case WM_KILLFOCUS:
      Notify(CBN_KILLFOCUS);
      return 0;
    default:
      return Window::Handle(msg, wParam, lParam);
  }
}

bool ComboBoxControl::OnKeyDown(WORD virtualKey) {
  if (!Enabled() || items.empty()) return false;
  const int last = static_cast<int>(items.size()) - 1;
  int next = selection;
  switch (virtualKey) {
    case VK_DOWN:
    case VK_RIGHT:
      next = selection < 0 ? 0 : std::min(selection + 1, last);
      break;
    case VK_UP:
    case VK_LEFT:
      // Also turns no selection into the first item, as -2 is raised to 0.
      next = std::max(selection - 1, 0);
      break;
    case VK_HOME:
      next = 0;
      break;
    case VK_END:
      next = last;
      break;
    default:
      return false;
  }
  // At either end of the list the key is used up, but nothing changed and no CBN_SELCHANGE is
  // sent.
  if (next == selection) return true;
  selection = next;
  Notify(CBN_SELCHANGE);
  return true;
}

// --- Trackbars -------------------------------------------------------------------------

LONG TrackbarControl::Clamp(int64_t value) const {
  // When the maximum lies below the minimum, the minimum wins: for 10 to 5 each value becomes 10.
  const int64_t top = std::max(minimum, maximum);
  return static_cast<LONG>(std::max<int64_t>(minimum, std::min(value, top)));
}

LRESULT TrackbarControl::Handle(UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case TBM_GETPOS:
      return position;
    case TBM_GETRANGEMIN:
      return minimum;
    case TBM_GETRANGEMAX:
      return maximum;
    case TBM_SETPOS:
      position = Clamp(static_cast<LONG>(lParam));
      return 0;
    case TBM_SETRANGE:
      // Each half is a signed 16-bit number, so a low word of 0xFFF6 means -10.
      minimum = static_cast<SHORT>(LOWORD(static_cast<uintptr_t>(lParam)));
      maximum = static_cast<SHORT>(HIWORD(static_cast<uintptr_t>(lParam)));
      // Every change of the range pulls the position back inside it.
      position = Clamp(position);
      return 0;
    case TBM_SETRANGEMIN:
      minimum = static_cast<LONG>(lParam);
      position = Clamp(position);
      return 0;
    case TBM_SETRANGEMAX:
      maximum = static_cast<LONG>(lParam);
      position = Clamp(position);
      return 0;
    case TBM_SETTICFREQ:
      tickFrequency = static_cast<LONG>(wParam);
      return 0;
    case TBM_SETPAGESIZE:
      // The answer is the previous size.
      return std::exchange(pageSize, static_cast<LONG>(lParam));
    case TBM_GETPAGESIZE:
      return pageSize;
    case TBM_SETLINESIZE:
      return std::exchange(lineSize, static_cast<LONG>(lParam));
    case TBM_GETLINESIZE:
      return lineSize;
    default:
      return Window::Handle(msg, wParam, lParam);
  }
}

// The high word stays 0, so the parent reads the position with TBM_GETPOS.
void TrackbarControl::Scroll(WORD code) const {
  SendMessageW(parent, WM_HSCROLL, MAKEWPARAM(code, 0), reinterpret_cast<LPARAM>(handle));
}

bool TrackbarControl::OnKeyDown(WORD virtualKey) {
  if (!Enabled() || !IsTrackbarKey(virtualKey)) return false;
  WORD code = TB_LINEUP;
  switch (virtualKey) {
    case VK_LEFT:
    case VK_UP:
      code = TB_LINEUP;
      // Widened before the arithmetic, as the sum or difference may not fit a LONG.
      position = Clamp(int64_t{position} - lineSize);
      break;
    case VK_RIGHT:
    case VK_DOWN:
      code = TB_LINEDOWN;
      position = Clamp(int64_t{position} + lineSize);
      break;
    case VK_PRIOR:
      code = TB_PAGEUP;
      position = Clamp(int64_t{position} - pageSize);
      break;
    case VK_NEXT:
      code = TB_PAGEDOWN;
      position = Clamp(int64_t{position} + pageSize);
      break;
    case VK_HOME:
      code = TB_TOP;
      position = minimum;
      break;
    // Only VK_END is left here, since IsTrackbarKey has turned away other keys. The maximum is
    // clamped in case it lies below the minimum.
    default:
      code = TB_BOTTOM;
      position = Clamp(maximum);
      break;
  }
  // Sent even if the position did not move: at 100 of 100, a page down still reports TB_PAGEDOWN.
  Scroll(code);
  return true;
}

void TrackbarControl::OnKeyUp(WORD virtualKey) {
  if (Enabled() && IsTrackbarKey(virtualKey)) Scroll(TB_ENDTRACK);
}

}  // namespace comrt::ui
