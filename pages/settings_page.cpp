/*
 * Carries a property page from receiving its site and objects to the teardown of its dialog.
 * Activate creates the dialog, whose WM_INITDIALOG ties window and page together through the user
 * data, so that later messages reach the derived page's handlers. Those call MarkDirty, which
 * tells the site; Apply lets the derived page write its controls to the held objects, then loads
 * them back. The objects have to be set before Activate, because the controls are filled while the
 * dialog is being created. A null window_ means there is no dialog to work on.
 */
#include "pages/settings_page.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <string>

#include "comrt/alloc.h"
#include "comrt/resources.h"

namespace vx {

namespace {

const char kModuleAnchor = 0;  // an address inside the module

// With eight-byte pointers the fields and padding add up to 48: size field 4 + 4, title 8, extent
// 8, two more strings 16, help context 4 + 4.
static_assert(sizeof(PROPPAGEINFO) == 48);

// A task-allocator copy of string resource id; null when it is missing or memory ran out.
LPOLESTR LoadStringCopy(UINT id) {
  const HINSTANCE module = PageResourceModule();
  const INT length = LoadStringW(module, id, nullptr, 0);
  if (length <= 0) return nullptr;
  auto* copy =
      static_cast<LPOLESTR>(CoTaskMemAlloc((static_cast<size_t>(length) + 1) * sizeof(OLECHAR)));
  if (copy == nullptr) return nullptr;
  // A second length that differs from the first means the copy is incomplete, so it is freed
  // rather than handed out.
  if (LoadStringW(module, id, copy, length + 1) != length) {
    CoTaskMemFree(copy);
    return nullptr;
  }
  return copy;
}

bool LoadStringText(UINT id, std::u16string* text) {
  const HINSTANCE module = PageResourceModule();
  const INT length = LoadStringW(module, id, nullptr, 0);
  if (length <= 0) return false;
  // One extra element makes room for the terminator LoadStringW writes; the second resize drops it
  // again, so the string's size counts characters only.
  text->resize(static_cast<size_t>(length) + 1);
  const INT copied = LoadStringW(module, id, text->data(), length + 1);
  text->resize(static_cast<size_t>(copied));
  return copied == length;
}

// Skips blanks, takes one optional sign and stops at the first character that is no digit: " -5"
// gives -5, "12a" gives 12, "abc" gives 0. Nothing checks for overflow, so callers must keep the
// text short; ReadPercent passes at most three characters.
LONG ParseSignedDecimal(const char16_t* text) {
  const char16_t* p = text;
  while (*p == u' ' || *p == u'\t') ++p;
  bool negative = false;
  if (*p == u'-' || *p == u'+') negative = *p++ == u'-';
  LONG value = 0;
  for (; *p >= u'0' && *p <= u'9'; ++p) value = value * 10 + (*p - u'0');
  return negative ? -value : value;
}

bool IsKeyboardOrMouse(UINT message) {
  return (message >= 0x100 && message <= 0x109) || (message >= 0x200 && message <= 0x20E);
}

}  // namespace

HINSTANCE PageResourceModule() { return ComrtModuleHandleOf(&kModuleAnchor); }

SettingsPage::~SettingsPage() {
  // A dialog left behind would route its messages to a page that no longer exists.
  DestroyDialog();
  if (pageSite_ != nullptr) pageSite_->Release();
  ReleaseObjects();
}

// The cast matters: the class has two bases, and the caller will use the untyped pointer as an
// IPropertyPage, so it must point at that base. No reference is added here.
void* SettingsPage::FindInterface(REFIID riid) {
  if (riid == IID_IPropertyPage) return static_cast<IPropertyPage*>(this);
  return nullptr;
}

HRESULT SettingsPage::SetPageSite(IPropertyPageSite* site) {
  // A second site is refused until the first has been given back with a null call; replacing it
  // silently would lose the reference held on it.
  if (site != nullptr && pageSite_ != nullptr) return E_UNEXPECTED;
  if (site != nullptr) {
    site->AddRef();
    pageSite_ = site;
  } else if (pageSite_ != nullptr) {
    pageSite_->Release();
    pageSite_ = nullptr;
  }
  return S_OK;
}

HRESULT SettingsPage::Activate(HWND parent, LPCRECT rect, BOOL) {
  DestroyDialog();
  // The call sends WM_INITDIALOG before it returns, and HandleMessage stores window_ then. That is
  // why window_, not the return value, shows below whether a dialog exists.
  CreateDialogParamW(PageResourceModule(), MAKEINTRESOURCEW(static_cast<WORD>(resources_.dialog)),
                     parent, &SettingsPage::DialogProc, reinterpret_cast<LPARAM>(this));
  if (window_ != nullptr && rect != nullptr) {
    MoveWindow(window_, rect->left, rect->top, rect->right - rect->left, rect->bottom - rect->top,
               TRUE);
    size_ = SIZE{rect->right - rect->left, rect->bottom - rect->top};
  }
  return S_OK;
}

HRESULT SettingsPage::Deactivate() {
  DestroyDialog();
  return S_OK;
}

HRESULT SettingsPage::GetPageInfo(PROPPAGEINFO* info) {
  if (info == nullptr) return E_POINTER;
  const BYTE* bytes = nullptr;
  DWORD byteCount = 0;
  if (FAILED(ComrtFindResource(PageResourceModule(), RT_DIALOG, resources_.dialog, &bytes,
                               &byteCount)) ||
      byteCount != sizeof(DialogTemplate)) {
    // The resource must be exactly one template header, because only its extent is read and a
    // different size would mean another layout.
    return E_UNEXPECTED;
  }
  DialogTemplate dialog;
  std::memcpy(&dialog, bytes, sizeof dialog);
  // Dialog units to pixels with the base units the property frame lays pages out with.
  const LONG units = GetDialogBaseUnits();
  // A horizontal dialog unit is a quarter of the base width and a vertical one an eighth of the
  // base height. With base units of 8 by 16, a 200 by 100 template becomes 200 * 8 / 4 = 400 by
  // 100 * 16 / 8 = 200 pixels.
  size_ = SIZE{dialog.cx * LOWORD(static_cast<DWORD>(units)) / 4,
               dialog.cy * HIWORD(static_cast<DWORD>(units)) / 8};
  info->cb = sizeof(PROPPAGEINFO);
  // Each string is a separate task-allocator block that passes to the caller to free. A string
  // that cannot be loaded leaves its field null without failing the call.
  info->pszTitle = LoadStringCopy(resources_.title);
  info->size = size_;
  info->pszDocString = LoadStringCopy(resources_.docString);
  info->pszHelpFile = LoadStringCopy(resources_.helpFile);
  info->dwHelpContext = 0;
  return S_OK;
}

HRESULT SettingsPage::SetObjects(ULONG count, IUnknown** objects) {
  if (objects == nullptr) return E_POINTER;
  ReleaseObjects();
  std::vector<IUnknown*> held;
  try {
    // The list is allocated before any AddRef, so running out of memory leaves no references to
    // undo; the page then holds no objects. Null entries are kept, which is why the loops over
    // objects_ test for them.
    held.assign(objects, objects + count);
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
  for (IUnknown* object : held) {
    if (object != nullptr) object->AddRef();
  }
  objects_.swap(held);
  return S_OK;
}

HRESULT SettingsPage::Show(UINT cmdShow) {
  if (window_ == nullptr) return E_UNEXPECTED;
  ShowWindow(window_, static_cast<int>(cmdShow));
  return S_OK;
}

HRESULT SettingsPage::Move(LPCRECT rect) {
  if (window_ == nullptr) return E_UNEXPECTED;
  if (rect == nullptr) return E_POINTER;
  MoveWindow(window_, rect->left, rect->top, rect->right - rect->left, rect->bottom - rect->top,
             TRUE);
  return S_OK;
}

HRESULT SettingsPage::IsPageDirty() { return dirty_ != 0 ? S_OK : S_FALSE; }

HRESULT SettingsPage::Apply() {
  // Without a dialog there are no controls to read; writing them would reset every setting.
  if (window_ != nullptr) ApplyToObjects();
  return S_OK;
}

HRESULT SettingsPage::Help(LPCOLESTR helpDir) {
  std::u16string helpFile;
  if (!LoadStringText(resources_.helpFile, &helpFile)) return E_OUTOFMEMORY;
  std::u16string path;
  try {
    path = helpDir == nullptr ? u"" : helpDir;
    path += u"\\";
    path += helpFile;
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
  WinHelpW(window_, path.c_str(), HELP_CONTEXTPOPUP, 0);
  return S_OK;
}

HRESULT SettingsPage::TranslateAccelerator(MSG* msg) {
  if (msg == nullptr) return E_POINTER;
  if (!IsKeyboardOrMouse(msg->message)) return S_FALSE;
  return IsDialogMessageW(window_, msg) ? S_OK : S_FALSE;
}

void SettingsPage::ApplyToObjects() {
  // The order counts: the controls must be read before RefreshControls overwrites them, and
  // loading them back shows what the first object really holds after the write.
  PutToObjects();
  dirty_ = 0;
  RefreshControls();
}

void SettingsPage::MarkDirty() {
  // The site hears only of the step from unchanged to changed, so dragging a slider causes one
  // notification until Apply or ClearDirty resets the flag.
  if (dirty_ == 1) return;
  dirty_ = 1;
  if (pageSite_ != nullptr) pageSite_->OnStatusChange(PROPPAGESTATUS_DIRTY);
}

LRESULT SettingsPage::SendItem(int id, UINT msg, WPARAM wParam, LPARAM lParam) const {
  return SendDlgItemMessageW(window_, id, msg, wParam, lParam);
}

void SettingsPage::SetItemNumber(int id, LONG value) const {
  const std::u16string text = [value] {
    const std::string digits = std::to_string(value);
    return std::u16string(digits.begin(), digits.end());
  }();
  SendItem(id, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()));
}

LONG SettingsPage::ReadPercent(int id) const {
  // Three characters and the terminator fit, so the parsed number lies between -99 and 999 and
  // cannot overflow. The clamp then turns "-5" into 0 and "250" into 100.
  char16_t text[kTypedDigits + 1] = {};
  SendItem(id, WM_GETTEXT, kTypedDigits + 1, reinterpret_cast<LPARAM>(text));
  return std::clamp<LONG>(ParseSignedDecimal(text), 0, 100);
}

bool SettingsPage::IsChecked(int id) const {
  return SendItem(id, BM_GETCHECK) == static_cast<LRESULT>(BST_CHECKED);
}

void SettingsPage::SetChecked(int id, bool checked) const {
  SendItem(id, BM_SETCHECK, checked ? BST_CHECKED : BST_UNCHECKED);
}

void SettingsPage::EnableItem(int id, bool enable) const {
  EnableWindow(GetDlgItem(window_, id), enable ? TRUE : FALSE);
}

INT_PTR SettingsPage::DialogProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_INITDIALOG) SetWindowLongPtrW(hwnd, DWLP_USER, lParam);
  auto* page = reinterpret_cast<SettingsPage*>(GetWindowLongPtrW(hwnd, DWLP_USER));
  // Messages that arrive before WM_INITDIALOG, or after DestroyDialog has cleared the user data,
  // find no page and get the default handling.
  if (page == nullptr) return FALSE;
  LRESULT result = 0;
  if (!page->HandleMessage(hwnd, msg, wParam, lParam, &result)) return FALSE;
  // WM_INITDIALOG is answered by the return value itself; for the other handled messages the
  // dialog manager takes the answer from DWLP_MSGRESULT and TRUE only says that there is one.
  if (msg == WM_INITDIALOG) return result;
  SetWindowLongPtrW(hwnd, DWLP_MSGRESULT, result);
  return TRUE;
}

bool SettingsPage::HandleMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam,
                                 LRESULT* result) {
  switch (msg) {
    case WM_INITDIALOG:
      window_ = hwnd;
      InitDialog();
      *result = TRUE;  // focus to the first control
      return true;
    case WM_STYLECHANGING: {
      // The frame's tab navigation runs through the page's controls.
      if (static_cast<int>(static_cast<intptr_t>(wParam)) == GWL_EXSTYLE) {
        auto* change = reinterpret_cast<STYLESTRUCT*>(lParam);
        if (change != nullptr) change->styleNew |= WS_EX_CONTROLPARENT;
        *result = 0;
      } else {
        *result = 1;
      }
      return true;
    }
    case WM_COMMAND:
      return OnCommand(LOWORD(wParam), HIWORD(wParam));
    case WM_HSCROLL:
      return OnHScroll(wParam, reinterpret_cast<HWND>(lParam));
    case WM_DESTROY:
      // Reached when something other than DestroyDialog destroys the window, such as its parent
      // going away; without it window_ would keep a dead handle.
      if (hwnd == window_) window_ = nullptr;
      return false;
    default:
      return false;
  }
}

void SettingsPage::ReleaseObjects() {
  for (IUnknown* object : objects_) {
    if (object != nullptr) object->Release();
  }
  objects_.clear();
}

void SettingsPage::DestroyDialog() {
  if (window_ == nullptr) return;
  const HWND window = window_;
  // Both links are cut before DestroyWindow, which sends messages while it runs. When the
  // destructor calls this, the derived page is already gone, and a message routed to OnCommand
  // would end in a pure virtual call.
  window_ = nullptr;
  SetWindowLongPtrW(window, DWLP_USER, 0);
  DestroyWindow(window);
}

}  // namespace vx
