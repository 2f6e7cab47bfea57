// The platform's window calls over the window table.
#include <charconv>
#include <string>
#include <utility>
#include <vector>

#include "comrt/resources.h"
#include "runtime/ui/controls.h"
#include "runtime/ui/dialog_window.h"
#include "runtime/ui/window.h"

using comrt::ui::DialogWindow;
using comrt::ui::Window;
using comrt::ui::WindowTable;

namespace {

WindowTable& Table() { return WindowTable::Instance(); }

// Null both for an unknown handle and for a window that isn't a dialog, as dynamic_cast passes
// null through.
DialogWindow* FindDialog(HWND hwnd) { return dynamic_cast<DialogWindow*>(Table().Find(hwnd)); }

// Applies a style change the way the platform does: the procedure may alter it first.
LONG_PTR ChangeStyle(HWND hwnd, int index, DWORD value) {
  // The handle must be in the table already; SetWindowLongPtrW checks that before calling.
  Window* w = Table().Find(hwnd);
  const DWORD old = index == GWL_STYLE ? w->style : w->exStyle;
  STYLESTRUCT change{old, value};
  SendMessageW(hwnd, WM_STYLECHANGING, static_cast<WPARAM>(static_cast<intptr_t>(index)),
               reinterpret_cast<LPARAM>(&change));
  // Looked up again because the WM_STYLECHANGING handler may have destroyed the window, which
  // leaves the earlier pointer dangling. The value stored next is read back from the struct, so
  // whatever the handler wrote to styleNew wins.
  w = Table().Find(hwnd);
  if (w == nullptr) return 0;
  (index == GWL_STYLE ? w->style : w->exStyle) = change.styleNew;
  SendMessageW(hwnd, WM_STYLECHANGED, static_cast<WPARAM>(static_cast<intptr_t>(index)),
               reinterpret_cast<LPARAM>(&change));
  return static_cast<LONG_PTR>(old);
}

}  // namespace

COMRT_API HWND CreateDialogIndirectParamW(HINSTANCE, const DialogTemplate* dialogTemplate,
                                          HWND parent, DLGPROC dialogProc, LPARAM initParam) {
  if (dialogTemplate == nullptr || dialogProc == nullptr) return nullptr;
  // A null parent is accepted, but any other parent must be a live window.
  if (parent != nullptr && Table().Find(parent) == nullptr) return nullptr;
  try {
    return comrt::ui::CreateDialogFromTemplate(*dialogTemplate, parent, dialogProc, initParam);
  } catch (...) {
    // Exceptions stop here, so a failed creation reaches the caller as a null handle.
    return nullptr;
  }
}

COMRT_API HWND CreateDialogParamW(HINSTANCE instance, LPCWSTR templateName, HWND parent,
                                  DLGPROC dialogProc, LPARAM initParam) {
  // Templates are found by integer id only; a pointer to a name string is refused.
  if (!IS_INTRESOURCE(templateName)) return nullptr;
  const auto id = static_cast<UINT>(reinterpret_cast<uintptr_t>(templateName));
  const BYTE* bytes = nullptr;
  DWORD size = 0;
  // The bytes are read as a DialogTemplate in place, so a resource of any other size is refused.
  if (FAILED(ComrtFindResource(instance, RT_DIALOG, id, &bytes, &size)) ||
      size != sizeof(DialogTemplate)) {
    return nullptr;
  }
  return CreateDialogIndirectParamW(instance, reinterpret_cast<const DialogTemplate*>(bytes),
                                    parent, dialogProc, initParam);
}

COMRT_API BOOL DestroyWindow(HWND hwnd) {
  if (Table().Find(hwnd) == nullptr) return FALSE;
  // Sent while the window is still in the table, so its handler can still look up the window and
  // its children. If the handler destroys the window itself, the Remove that follows finds nothing
  // and returns.
  SendMessageW(hwnd, WM_DESTROY, 0, 0);
  Table().Remove(hwnd);
  return TRUE;
}

COMRT_API BOOL IsWindow(HWND hwnd) { return Table().Find(hwnd) != nullptr; }

COMRT_API HWND GetParent(HWND hwnd) {
  const Window* w = Table().Find(hwnd);
  return w == nullptr ? nullptr : w->parent;
}

COMRT_API LRESULT SendMessageW(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  Window* w = Table().Find(hwnd);
  if (w == nullptr) return 0;
  // Nothing leaves through the C entry point: a message that runs out of memory answers 0.
  try {
    // The window may be gone once Handle returns, so the pointer isn't used afterwards.
    return w->Handle(msg, wParam, lParam);
  } catch (...) {
    return 0;
  }
}

COMRT_API HWND GetDlgItem(HWND dialog, int id) {
  const Window* w = Table().Find(dialog);
  if (w == nullptr) return nullptr;
  // Searches direct children only, and the first match wins, so with duplicate ids the order of
  // the child list decides.
  for (HWND child : w->children) {
    if (Table().Find(child)->id == id) return child;
  }
  return nullptr;
}

COMRT_API LRESULT SendDlgItemMessageW(HWND dialog, int id, UINT msg, WPARAM wParam, LPARAM lParam) {
  // A missing control gives a null handle, for which SendMessageW answers 0.
  return SendMessageW(GetDlgItem(dialog, id), msg, wParam, lParam);
}

COMRT_API int GetDlgCtrlID(HWND hwnd) {
  const Window* w = Table().Find(hwnd);
  return w == nullptr ? 0 : w->id;
}

COMRT_API BOOL ShowWindow(HWND hwnd, int cmdShow) {
  Window* w = Table().Find(hwnd);
  if (w == nullptr) return FALSE;
  const BOOL wasVisible = w->Visible();
  const bool show = cmdShow != SW_HIDE;
  // Already in the requested state: no style change and no message.
  if (show == (wasVisible != 0)) return wasVisible;
  w->style = show ? (w->style | WS_VISIBLE) : (w->style & ~WS_VISIBLE);
  // The style is updated first so the handler sees the new state, and the result comes from the
  // saved value because the handler may destroy the window.
  SendMessageW(hwnd, WM_SHOWWINDOW, show ? TRUE : FALSE, 0);
  return wasVisible;
}

COMRT_API BOOL IsWindowVisible(HWND hwnd) {
  // One hidden ancestor is enough to make the window invisible, even if its own WS_VISIBLE bit is
  // set.
  for (const Window* w = Table().Find(hwnd); w != nullptr; w = Table().Find(w->parent)) {
    if (!w->Visible()) return FALSE;
  }
  // The loop also falls through for an unknown handle, so this lookup separates that case from a
  // fully visible chain.
  return Table().Find(hwnd) != nullptr;
}

COMRT_API BOOL MoveWindow(HWND hwnd, int x, int y, int width, int height, BOOL) {
  Window* w = Table().Find(hwnd);
  if (w == nullptr) return FALSE;
  // The rectangle stores edges, not sizes: x 10 with width 50 gives right 60.
  w->rect = RECT{x, y, x + width, y + height};
  return TRUE;
}

COMRT_API BOOL GetWindowRect(HWND hwnd, LPRECT rect) {
  const Window* w = Table().Find(hwnd);
  if (w == nullptr || rect == nullptr) return FALSE;
  *rect = w->rect;
  return TRUE;
}

COMRT_API BOOL EnableWindow(HWND hwnd, BOOL enable) {
  Window* w = Table().Find(hwnd);
  if (w == nullptr) return FALSE;
  const BOOL wasDisabled = w->Enabled() ? FALSE : TRUE;
  // True when nothing would change: enabling an enabled window compares true with true and returns
  // FALSE, meaning it wasn't disabled before.
  if ((enable != 0) == (wasDisabled == 0)) return wasDisabled;
  w->style = enable ? (w->style & ~WS_DISABLED) : (w->style | WS_DISABLED);
  SendMessageW(hwnd, WM_ENABLE, enable ? TRUE : FALSE, 0);
  return wasDisabled;
}

COMRT_API BOOL IsWindowEnabled(HWND hwnd) {
  const Window* w = Table().Find(hwnd);
  return w != nullptr && w->Enabled() ? TRUE : FALSE;
}

COMRT_API HWND SetFocus(HWND hwnd) {
  // Null is let through, since it clears the focus; an unknown handle leaves the focus as it was.
  if (hwnd != nullptr && Table().Find(hwnd) == nullptr) return nullptr;
  return Table().SetFocus(hwnd);
}

COMRT_API HWND GetFocus() { return Table().focus(); }

COMRT_API BOOL IsDialogMessageW(HWND dialog, LPMSG msg) {
  if (msg == nullptr) return FALSE;
  try {
    return comrt::ui::HandleDialogKey(dialog, *msg);
  } catch (...) {
    return FALSE;
  }
}

COMRT_API BOOL SetWindowTextW(HWND hwnd, LPCWSTR text) {
  if (Table().Find(hwnd) == nullptr) return FALSE;
  return SendMessageW(hwnd, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text)) != 0 ? TRUE : FALSE;
}

COMRT_API int GetWindowTextW(HWND hwnd, LPWSTR buffer, int maxCount) {
  // Rejected before the cast to the unsigned WPARAM, where a negative count would become a huge
  // buffer size.
  if (maxCount <= 0) return 0;
  return static_cast<int>(SendMessageW(hwnd, WM_GETTEXT, static_cast<WPARAM>(maxCount),
                                       reinterpret_cast<LPARAM>(buffer)));
}

COMRT_API int GetWindowTextLengthW(HWND hwnd) {
  return static_cast<int>(SendMessageW(hwnd, WM_GETTEXTLENGTH, 0, 0));
}

COMRT_API BOOL SetDlgItemTextW(HWND dialog, int id, LPCWSTR text) {
  return SetWindowTextW(GetDlgItem(dialog, id), text);
}

COMRT_API UINT GetDlgItemTextW(HWND dialog, int id, LPWSTR buffer, int maxCount) {
  // Emptied first, so a missing control leaves an empty string in the buffer instead of its
  // earlier contents.
  if (buffer != nullptr && maxCount > 0) buffer[0] = 0;
  return static_cast<UINT>(GetWindowTextW(GetDlgItem(dialog, id), buffer, maxCount));
}

COMRT_API BOOL SetDlgItemInt(HWND dialog, int id, UINT value, BOOL isSigned) {
  // The same bits print differently by sign: 0xFFFFFFFF becomes "-1" when signed and "4294967295"
  // otherwise.
  const std::string digits =
      isSigned ? std::to_string(static_cast<int32_t>(value)) : std::to_string(value);
  const std::u16string text(digits.begin(), digits.end());
  return SetDlgItemTextW(dialog, id, text.c_str());
}

COMRT_API UINT GetDlgItemInt(HWND dialog, int id, BOOL* translated, BOOL isSigned) {
  // Stays FALSE until a parse succeeds, which lets the caller tell a real 0 from a failure.
  if (translated != nullptr) *translated = FALSE;
  WCHAR buffer[64];
  const UINT n = GetDlgItemTextW(dialog, id, buffer, 64);
  std::string narrow;
  UINT i = 0;
  while (i < n && buffer[i] == u' ') ++i;
  for (; i < n; ++i) {
    // Narrowing keeps only the low byte, so without this check U+0131 would turn into 0x31, the
    // digit 1.
    if (buffer[i] > 0x7F) return 0;
    narrow.push_back(static_cast<char>(buffer[i]));
  }
  const char* first = narrow.data();
  const char* last = first + narrow.size();
  if (isSigned) {
    int32_t v = 0;
    const auto r = std::from_chars(first, last, v);
    // The whole text must be one number in range: "12a" stops before its end, empty text is
    // invalid and "2147483648" overflows. from_chars takes no leading plus sign either.
    if (r.ec != std::errc() || r.ptr != last) return 0;
    if (translated != nullptr) *translated = TRUE;
    // Negative values travel in the unsigned result, -5 as 4294967291, and the caller casts them
    // back.
    return static_cast<UINT>(v);
  }
  uint32_t v = 0;
  // Parsing into an unsigned type accepts no minus sign, so "-5" fails here.
  const auto r = std::from_chars(first, last, v);
  if (r.ec != std::errc() || r.ptr != last) return 0;
  if (translated != nullptr) *translated = TRUE;
  return v;
}

COMRT_API BOOL CheckDlgButton(HWND dialog, int id, UINT check) {
  const HWND button = GetDlgItem(dialog, id);
  if (button == nullptr) return FALSE;
  SendMessageW(button, BM_SETCHECK, check, 0);
  return TRUE;
}

COMRT_API UINT IsDlgButtonChecked(HWND dialog, int id) {
  return static_cast<UINT>(SendDlgItemMessageW(dialog, id, BM_GETCHECK, 0, 0));
}

COMRT_API BOOL CheckRadioButton(HWND dialog, int firstId, int lastId, int checkId) {
  const Window* w = Table().Find(dialog);
  if (w == nullptr) return FALSE;
  // Iterates over a copy, because a handler run by the message may add, remove or reorder children
  // and invalidate iterators into the real list.
  for (HWND child : std::vector<HWND>(w->children)) {
    const int id = GetDlgCtrlID(child);
    if (id < firstId || id > lastId) continue;
    // Every child in the id range gets a message, so the button chosen before is cleared in the
    // same pass.
    SendMessageW(child, BM_SETCHECK, id == checkId ? BST_CHECKED : BST_UNCHECKED, 0);
  }
  return TRUE;
}

COMRT_API LONG_PTR GetWindowLongPtrW(HWND hwnd, int index) {
  const Window* w = Table().Find(hwnd);
  if (w == nullptr) return 0;
  // Null for anything but a dialog; the dialog-only indexes below then answer 0.
  const auto* dialog = dynamic_cast<const DialogWindow*>(w);
  switch (index) {
    case GWL_STYLE:
      return static_cast<LONG_PTR>(w->style);
    case GWL_EXSTYLE:
      return static_cast<LONG_PTR>(w->exStyle);
    case GWLP_ID:
      return w->id;
    case GWLP_USERDATA:
      return w->userData;
    case DWLP_MSGRESULT:
      return dialog == nullptr ? 0 : dialog->msgResult;
    case DWLP_USER:
      return dialog == nullptr ? 0 : dialog->dialogUser;
    case DWLP_DLGPROC:
      return dialog == nullptr ? 0 : reinterpret_cast<LONG_PTR>(dialog->proc);
    default:
      return 0;
  }
}

COMRT_API LONG_PTR SetWindowLongPtrW(HWND hwnd, int index, LONG_PTR value) {
  Window* w = Table().Find(hwnd);
  if (w == nullptr) return 0;
  auto* dialog = dynamic_cast<DialogWindow*>(w);
  switch (index) {
    case GWL_STYLE:
    case GWL_EXSTYLE:
      // Styles go through ChangeStyle, since the window is told of the change and may alter it;
      // the other indexes just swap the value and return the old one.
      return ChangeStyle(hwnd, index, static_cast<DWORD>(value));
    case GWLP_ID:
      return std::exchange(w->id, static_cast<int>(value));
    case GWLP_USERDATA:
      return std::exchange(w->userData, value);
    case DWLP_MSGRESULT:
      return dialog == nullptr ? 0 : std::exchange(dialog->msgResult, value);
    case DWLP_USER:
      return dialog == nullptr ? 0 : std::exchange(dialog->dialogUser, value);
    case DWLP_DLGPROC:
      return dialog == nullptr ? 0
                               : reinterpret_cast<LONG_PTR>(
                                     std::exchange(dialog->proc, reinterpret_cast<DLGPROC>(value)));
    default:
      return 0;
  }
}

COMRT_API BOOL MapDialogRect(HWND dialog, LPRECT rect) {
  if (FindDialog(dialog) == nullptr || rect == nullptr) return FALSE;
  // Both axes scale by the same factor, in place.
  rect->left *= comrt::ui::kDialogUnitPixels;
  rect->right *= comrt::ui::kDialogUnitPixels;
  rect->top *= comrt::ui::kDialogUnitPixels;
  rect->bottom *= comrt::ui::kDialogUnitPixels;
  return TRUE;
}

// The horizontal unit is in the low word and the vertical one in the high word.
COMRT_API LONG GetDialogBaseUnits() {
  // The average character is 4 x 8 dialog units.
  return MAKELONG(static_cast<WORD>(4 * comrt::ui::kDialogUnitPixels),
                  static_cast<WORD>(8 * comrt::ui::kDialogUnitPixels));
}

COMRT_API SHORT GetKeyState(int virtualKey) { return Table().KeyState(virtualKey); }
