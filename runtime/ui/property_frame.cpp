/*
 * Runs a modal tabbed property dialog drawn in character cells: show the grid, read one key,
 * dispatch it, until something sets closed_ or the keys run out. A key either acts on the frame
 * itself (switching tabs, pressing a button) or becomes window messages offered first to the
 * active page, then to the dialog code. Pages report changes through a site object per tab, which
 * enables Apply; button clicks return through the frame window's procedure. Open creates the
 * window, sites and buttons the other steps rely on, and Close undoes it in an order that leaves
 * no page pointing at a dead frame.
 */
#include "runtime/ui/property_frame.h"

#include <algorithm>
#include <new>

#include "comrt/alloc.h"
#include "runtime/base/ref_counted.h"
#include "runtime/ui/controls.h"
#include "runtime/ui/dialog_window.h"
#include "runtime/ui/frame_hooks.h"

namespace comrt::ui {
namespace {

constexpr int kApplyId = 0x3021;
// Row 0 is the top border, row 1 the tabs, row 2 a rule, so the page area starts at row 3.
constexpr int kTabRow = 1;
constexpr int kPageRow = 3;

WindowTable& Table() { return WindowTable::Instance(); }

// Takes over a string the page allocated and frees it; null gives an empty result.
std::u16string Copy(LPOLESTR s) {
  std::u16string out = s == nullptr ? u"" : s;
  CoTaskMemFree(s);
  return out;
}

// A page's reported size is only a hint; the frame stays a size a terminal can hold.
SIZE BoundedCells(LONG columns, LONG rows) {
  // Negative sizes become 0 and Layout later raises them to its minimum: a reported 500 x -1 gives
  // 400 x 0.
  constexpr LONG kMaxColumns = 400, kMaxRows = 200;
  return SIZE{std::clamp<LONG>(columns, 0, kMaxColumns), std::clamp<LONG>(rows, 0, kMaxRows)};
}

// Only a to z change; other letters match a mnemonic exactly as typed.
char16_t Upper(char16_t c) { return c >= u'a' && c <= u'z' ? char16_t(c - 32) : c; }

INT_PTR FrameProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM) {
  // FALSE leaves the message to the dialog's own handling; only button clicks are taken here.
  if (msg != WM_COMMAND || HIWORD(wParam) != BN_CLICKED) return FALSE;
  auto* frame = reinterpret_cast<PropertyFrame*>(GetWindowLongPtrW(hwnd, DWLP_USER));
  if (frame != nullptr) frame->OnButton(LOWORD(wParam));
  return TRUE;
}

}  // namespace

// The page's view of the frame; it outlives the frame only as a detached object.
class FrameSite final : public RefCounted<IPropertyPageSite> {
 public:
  // The frame pointer holds no reference. Close calls Detach, after which a page that kept its
  // site can still call it and simply changes nothing.
  FrameSite(PropertyFrame* frame, LCID lcid) : frame_(frame), lcid_(lcid) {}
  void Detach() { frame_ = nullptr; }

  HRESULT QueryInterface(REFIID riid, void** ppv) override {
    return this->AnswerQuery(riid, ppv, {IID_IPropertyPageSite});
  }
  HRESULT OnStatusChange(DWORD flags) override {
    // Only the dirty flag matters here; other status flags are accepted and ignored.
    if (frame_ != nullptr && (flags & PROPPAGESTATUS_DIRTY) != 0) frame_->OnPageDirty();
    return S_OK;
  }
  HRESULT GetLocaleID(LCID* lcid) override {
    if (lcid == nullptr) return E_POINTER;
    *lcid = lcid_;
    return S_OK;
  }
  HRESULT GetPageContainer(IUnknown** container) override {
    // The out pointer is cleared even on failure, so a caller that releases it regardless finds
    // null.
    if (container != nullptr) *container = nullptr;
    return E_NOTIMPL;
  }
  // S_FALSE tells the page that the frame did not use the key, so the page goes on with it.
  HRESULT TranslateAccelerator(MSG*) override { return S_FALSE; }

 private:
  PropertyFrame* frame_;
  LCID lcid_;
};

HRESULT OpenFrameIo(FrameIo& io) {
  const FrameHookState hooks = CurrentFrameHooks();
  // Both paths record the text of each screen shown, so it can be read back even when a real
  // terminal is drawing.
  auto remember = [](const ScreenGrid& grid) { RememberFrameScreen(grid.Text()); };
  if (hooks.source != nullptr) {
    // The hooks are captured by value, so this frame keeps the source it started with.
    io.read = [hooks](ComrtKey* key) { return hooks.source(hooks.context, key) != FALSE; };
    io.show = remember;
    return S_OK;
  }
  io.terminal = Terminal::Open(hooks.device);
  if (io.terminal == nullptr) return E_FAIL;
  // std::function needs a copyable callable and cannot hold the unique_ptr. The plain pointer
  // stays valid as long as io.terminal owns the terminal, even if the FrameIo is moved.
  Terminal* terminal = io.terminal.get();
  io.read = [terminal](ComrtKey* key) { return terminal->ReadKey(key); };
  io.show = [terminal, remember](const ScreenGrid& grid) {
    remember(grid);
    terminal->Show(grid);
  };
  return S_OK;
}

// The objects are kept as plain pointers, so the caller's references must last for as long as the
// frame runs.
PropertyFrame::PropertyFrame(std::u16string caption, std::vector<IUnknown*> objects,
                             std::vector<ComPtr<IPropertyPage>> pages, LCID lcid)
    : caption_(std::move(caption)), objects_(std::move(objects)), lcid_(lcid) {
  for (auto& page : pages)
    tabs_.push_back(Tab{std::move(page), nullptr, u"", 0, SIZE{}, false, nullptr});
}

// After a normal Run, frame_ is already null and this does nothing; when an exception leaves the
// key loop, it is what detaches the pages and destroys the window.
PropertyFrame::~PropertyFrame() { Close(); }

void PropertyFrame::Open() {
  frame_ =
      CreateControl(nullptr, nullptr, caption_.c_str(), 0, WS_VISIBLE, WS_EX_CONTROLPARENT, RECT{});
  auto* dialog = dynamic_cast<DialogWindow*>(Table().Find(frame_));
  // The procedure and its user pointer are set before the buttons exist, so a click always finds
  // the frame.
  dialog->proc = FrameProc;
  dialog->dialogUser = reinterpret_cast<LONG_PTR>(this);
  for (Tab& tab : tabs_) {
    tab.site = new FrameSite(this, lcid_);
    // The site goes in first, so a page can already ask it for the locale while it receives its
    // objects or reports its info.
    tab.page->SetPageSite(tab.site);
    tab.page->SetObjects(static_cast<ULONG>(objects_.size()), objects_.data());
    PROPPAGEINFO info{};
    info.cb = sizeof(PROPPAGEINFO);
    // A page that fails here still gets a tab, with an empty title and a size of 0 x 0.
    if (SUCCEEDED(tab.page->GetPageInfo(&info))) {
      tab.title = Copy(info.pszTitle);
      // These two strings are not shown, but they belong to the caller of GetPageInfo and are
      // freed by the copy.
      Copy(info.pszDocString);
      Copy(info.pszHelpFile);
      tab.cells = BoundedCells(info.size.cx / kCellWidth, info.size.cy / kCellHeight);
    }
    // Only the letter is wanted; tab.title keeps its marks because Render needs the mnemonic's
    // position.
    StripMnemonic(tab.title, &tab.accelerator);
    tab.accelerator = Upper(tab.accelerator);
    // The largest page sets the size for all tabs, so the frame need not change size at each
    // switch.
    pageCells_.cx = std::max(pageCells_.cx, tab.cells.cx);
    pageCells_.cy = std::max(pageCells_.cy, tab.cells.cy);
  }
  const DWORD button = WS_CHILD | WS_VISIBLE | WS_TABSTOP;
  ok_ = CreateControl(frame_, WC_BUTTONW, u"OK", IDOK, button | BS_DEFPUSHBUTTON, 0, RECT{});
  cancel_ = CreateControl(frame_, WC_BUTTONW, u"Cancel", IDCANCEL, button, 0, RECT{});
  apply_ = CreateControl(frame_, WC_BUTTONW, u"&Apply", kApplyId, button | WS_DISABLED, 0, RECT{});
  // Layout reads the buttons' text, so they must exist by now; Activate builds the page's
  // rectangle from the pageCells_ minimum that Layout sets.
  Layout();
  Activate(0);
}

void PropertyFrame::Close() {
  if (frame_ == nullptr) return;
  // All pages are deactivated while every site still works, before the first one is taken away.
  for (Tab& tab : tabs_) Deactivate(tab);
  for (Tab& tab : tabs_) {
    // The page is asked to let go of the site; Detach covers a page that holds on to it anyway.
    tab.page->SetPageSite(nullptr);
    tab.site->Detach();
    tab.site->Release();
    tab.site = nullptr;
    tab.page.Reset();
  }
  DestroyWindow(frame_);
  frame_ = nullptr;
  Table().SetModifiers(false, false, false);
}

void PropertyFrame::Layout() {
  // Starts at column 2 like Render; each tab takes its label, two brackets and a gap. "General"
  // and "Font" give 2 + 10 + 7 = 19.
  int tabsWidth = 2;
  for (const Tab& tab : tabs_) tabsWidth += static_cast<int>(StripMnemonic(tab.title).size()) + 3;
  const int buttonsWidth = 6 + 10 + 9 + 2;  // three buttons a space apart
  pageCells_.cx = std::max<LONG>(pageCells_.cx, 20);
  pageCells_.cy = std::max<LONG>(pageCells_.cy, 3);
  // With a 20 x 3 page, one short tab and a short caption, the buttons decide: 27 + 4 = 31
  // columns. The height is 3 + 3 + 3 = 9, with the rule in row 6, the buttons in row 7 and the
  // border in row 8.
  width_ = std::max({static_cast<int>(pageCells_.cx) + 2, tabsWidth + 1, buttonsWidth + 4,
                     static_cast<int>(caption_.size()) + 6});
  height_ = kPageRow + static_cast<int>(pageCells_.cy) + 3;
  const int row = kPageRow + static_cast<int>(pageCells_.cy) + 1;
  int column = width_ - 2 - buttonsWidth;
  for (HWND b : {ok_, cancel_, apply_}) {
    // The 4 extra cells are the "[ " and " ]" around the label, so "OK" takes 6, "Cancel" 10 and
    // "Apply" 9. The fixed buttonsWidth must follow any change to these labels.
    const int w = static_cast<int>(StripMnemonic(Table().Find(b)->text).size()) + 4;
    MoveWindow(b, column * kCellWidth, row * kCellHeight, w * kCellWidth, kCellHeight, FALSE);
    column += w + 1;
  }
}

HWND PropertyFrame::PageWindow() const {
  const Tab& tab = tabs_[active_];
  // A page may destroy its own window, so the stored handle is checked at each use.
  return tab.live && IsWindow(tab.window) ? tab.window : nullptr;
}

void PropertyFrame::Deactivate(Tab& tab) {
  // Makes repeated calls harmless: the page is only told to deactivate if it was activated before.
  if (!tab.live) return;
  tab.page->Deactivate();
  tab.live = false;
  tab.window = nullptr;
}

void PropertyFrame::Activate(size_t index) {
  active_ = index;
  Tab& tab = tabs_[index];
  // A live tab was only hidden by SwitchTo, so showing it again keeps what the user entered.
  if (tab.live) {
    tab.page->Show(SW_SHOW);
    FocusFirstControl();
    return;
  }
  // Column 0 is the border, so the page starts at column 1. For 20 x 3 cells it spans columns 1 to
  // 21 and rows 3 to 6, right and bottom excluded.
  const RECT rect{kCellWidth, kPageRow * kCellHeight, kCellWidth * (1 + pageCells_.cx),
                  kCellHeight * (kPageRow + pageCells_.cy)};
  const Window* frame = Table().Find(frame_);
  // Activate returns no window handle, so the page's window is found as the dialog child that was
  // not there before. This must be a copy, since activation changes the list itself.
  const std::vector<HWND> before = frame->children;
  tab.page->Activate(frame_, &rect, TRUE);
  HWND page = nullptr;
  for (HWND child : Table().Find(frame_)->children) {
    if (std::find(before.begin(), before.end(), child) == before.end() &&
        Table().Find(child)->kind == WindowKind::Dialog) {
      page = child;
    }
  }
  if (page != nullptr) {
    Table().MoveToFront(page);
    // This style lets keyboard navigation from the frame step into the page's own controls.
    SetWindowLongPtrW(page, GWL_EXSTYLE,
                      GetWindowLongPtrW(page, GWL_EXSTYLE) | WS_EX_CONTROLPARENT);
    // The template can be larger than the size the page reported; the frame then grows and Layout
    // moves the buttons down, but it never shrinks.
    const SIZE fromTemplate = DialogCells(page);
    const SIZE cells = BoundedCells(fromTemplate.cx, fromTemplate.cy);
    if (cells.cx > pageCells_.cx || cells.cy > pageCells_.cy) {
      pageCells_.cx = std::max(pageCells_.cx, cells.cx);
      pageCells_.cy = std::max(pageCells_.cy, cells.cy);
      Layout();
    }
  }
  tab.live = true;
  tab.window = page;
  tab.page->Show(SW_SHOW);
  FocusFirstControl();
}

void PropertyFrame::FocusFirstControl() {
  const HWND page = PageWindow();
  const auto stops = page == nullptr ? std::vector<HWND>() : TabStops(page);
  // A page without a window or tab stops leaves the focus on OK, so the keyboard still works.
  FocusForNavigation(stops.empty() ? ok_ : stops.front());
}

void PropertyFrame::SwitchTo(size_t index) {
  if (index == active_ || index >= tabs_.size()) return;
  // A page with changes not yet applied only hides: OK and Apply read its controls later.
  Tab& leaving = tabs_[active_];
  if (leaving.page->IsPageDirty() == S_OK) {
    leaving.page->Show(SW_HIDE);
  } else {
    Deactivate(leaving);
  }
  Activate(index);
}

void PropertyFrame::ApplyDirtyPages() {
  bool stillDirty = false;
  for (Tab& tab : tabs_) {
    if (tab.page->IsPageDirty() == S_OK) tab.page->Apply();
    // Asked again after Apply: a page that could not store its changes stays dirty and keeps the
    // button enabled.
    stillDirty = stillDirty || tab.page->IsPageDirty() == S_OK;
  }
  // The focus moves before the button is disabled, or it would stay on a control that takes no
  // keys.
  if (!stillDirty && GetFocus() == apply_) FocusForNavigation(ok_);
  EnableWindow(apply_, stillDirty ? TRUE : FALSE);
  for (size_t i = 0; i < tabs_.size(); ++i) {
    // Hidden pages were kept alive only for their pending changes; once clean they are
    // deactivated, and tabs that were not live are skipped inside.
    if (i != active_ && tabs_[i].page->IsPageDirty() != S_OK) Deactivate(tabs_[i]);
  }
}

void PropertyFrame::OnPageDirty() { EnableWindow(apply_, TRUE); }

void PropertyFrame::OnButton(int id) {
  if (id == IDOK) {
    ApplyDirtyPages();
    closed_ = true;
  } else if (id == IDCANCEL) {
    // Nothing is applied, so changes still pending in the pages are dropped when Close deactivates
    // them.
    closed_ = true;
  } else if (id == kApplyId) {
    ApplyDirtyPages();
  }
}

void PropertyFrame::Offer(UINT message, WPARAM wParam) {
  const HWND focus = GetFocus();
  MSG msg{};
  // If the focus lies outside the frame, the message goes to the page's window, or to the frame
  // when there is none.
  msg.hwnd = Table().IsWithin(frame_, focus) ? focus : (PageWindow() ? PageWindow() : frame_);
  msg.message = message;
  msg.wParam = wParam;
  // The page gets the first chance at each message; S_OK means it used it, and the dialog code
  // must not handle it twice.
  if (tabs_[active_].page->TranslateAccelerator(&msg) == S_OK) return;
  IsDialogMessageW(frame_, &msg);
}

// Alt with a letter: the tab whose title marks it, else the frame's button that does.
void PropertyFrame::PressMnemonic(char16_t letter) {
  // Tabs without a mnemonic store 0, so a key without a character would otherwise match the first
  // of them.
  if (letter == 0) return;
  for (size_t i = 0; i < tabs_.size(); ++i) {
    if (tabs_[i].accelerator == letter) {
      SwitchTo(i);
      return;
    }
  }
  for (HWND button : {ok_, cancel_, apply_}) {
    char16_t mnemonic = 0;
    StripMnemonic(Table().Find(button)->text, &mnemonic);
    if (mnemonic != 0 && Upper(mnemonic) == letter) {
      SendMessageW(button, BM_CLICK, 0, 0);
      return;
    }
  }
}

void PropertyFrame::Dispatch(const ComrtKey& key) {
  // The modifiers hold only while this key is handled, so code reached by the messages can see
  // Shift, Ctrl and Alt; they are cleared at the end.
  Table().SetModifiers(key.shift != 0, key.control != 0, key.alt != 0);
  WORD vk = key.virtualKey;
  WCHAR ch = key.character;
  const size_t count = tabs_.size();
  if (key.alt != 0) {
    PressMnemonic(Upper(ch));
  } else if (vk == VK_ESCAPE) {
    closed_ = true;
  } else if (vk == VK_RETURN) {
    const HWND focus = GetFocus();
    // Enter presses Cancel or Apply when one has the focus and OK in every other case, so a page's
    // controls do not receive it.
    SendMessageW(focus == cancel_ || focus == apply_ ? focus : ok_, BM_CLICK, 0, 0);
  } else if (key.control != 0 && (vk == VK_PRIOR || vk == VK_NEXT || vk == VK_TAB)) {
    const bool back = vk == VK_PRIOR || (vk == VK_TAB && key.shift != 0);
    // Adding count before subtracting keeps the unsigned value from wrapping: from tab 0 of 3,
    // back gives (0 + 3 - 1) % 3 = 2. Run rejects an empty list, so count is not 0.
    SwitchTo(back ? (active_ + count - 1) % count : (active_ + 1) % count);
  } else {
    // A source may report a space as a key or as a character; filling in both makes the controls
    // see the same messages.
    if (vk == VK_SPACE || ch == u' ') {
      vk = VK_SPACE;
      ch = u' ';
    }
    if (vk == VK_BACK) ch = VK_BACK;
    if (vk != 0) Offer(WM_KEYDOWN, vk);
    // The key-down may already have closed the frame, and then the rest of the key is dropped. An
    // empty key sends nothing, so the loop just draws again.
    if (ch != 0 && !closed_) Offer(WM_CHAR, ch);
    if (vk != 0 && !closed_) Offer(WM_KEYUP, vk);
  }
  Table().SetModifiers(false, false, false);
}

ScreenGrid PropertyFrame::Render() const {
  ScreenGrid grid(width_, height_);
  const int pageBottom = kPageRow + static_cast<int>(pageCells_.cy);
  for (int row = 0; row < height_; ++row) {
    const bool rule = row == 0 || row == kTabRow + 1 || row == pageBottom || row == height_ - 1;
    if (rule) {
      grid.Fill(0, row, width_, u'-');
      grid.Put(0, row, u"+");
      grid.Put(width_ - 1, row, u"+");
    } else {
      grid.Put(0, row, u"|");
      grid.Put(width_ - 1, row, u"|");
    }
  }
  grid.Put(2, 0, u" " + caption_ + u" ", CELL_ACCENT);
  int column = 2;
  for (size_t i = 0; i < tabs_.size(); ++i) {
    const std::u16string label = StripMnemonic(tabs_[i].title);
    const bool active = i == active_;
    grid.Put(column, kTabRow, (active ? u"[" : u" ") + label + (active ? u"]" : u" "),
             active ? CELL_ACCENT : CELL_PLAIN);
    const int mnemonic = MnemonicPosition(tabs_[i].title);
    // Skips the bracket or blank before the label, so the mark falls on the letter itself.
    if (mnemonic >= 0) grid.Mark(column + 1 + mnemonic, kTabRow, CELL_MNEMONIC);
    column += static_cast<int>(label.size()) + 3;
  }
  // Drawn last, so the page and the buttons lie on top of the empty frame.
  DrawDialog(grid, frame_, 0, 0);
  return grid;
}

HRESULT PropertyFrame::Run(FrameIo& io) {
  if (tabs_.empty()) return E_INVALIDARG;
  Open();
  while (!closed_) {
    io.show(Render());
    ComrtKey key{};
    // Running out of keys ends the frame like Cancel, without applying, and the result is still
    // S_OK.
    if (!io.read(&key)) break;
    Dispatch(key);
  }
  // Shows the effect of the last key while the windows still exist.
  io.show(Render());
  Close();
  return S_OK;
}

HRESULT ShowPropertyFrame(FrameIo& io, LPCOLESTR caption, ULONG cObjects, IUnknown** objects,
                          std::vector<ComPtr<IPropertyPage>> pages, LCID lcid) {
  std::vector<IUnknown*> held(objects, objects + cObjects);
  PropertyFrame frame(caption == nullptr ? u"" : caption, std::move(held), std::move(pages), lcid);
  return frame.Run(io);
}

HRESULT ResultOfFailure() {
  try {
    // Rethrows the current exception to sort it by type; with none being handled, this would end
    // the program.
    throw;
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  } catch (...) {
    return E_FAIL;
  }
}

HRESULT ShowPropertyFrameWithPages(LPCOLESTR caption, ULONG cObjects, IUnknown** objects,
                                   ULONG cPages, IPropertyPage** pages, LCID lcid) {
  if ((cObjects > 0 && objects == nullptr) || cPages == 0 || pages == nullptr) {
    return E_INVALIDARG;
  }
  // Nothing may leave through a C entry point; the frame's holders release the pages and
  // restore the terminal on the way out.
  try {
    std::vector<ComPtr<IPropertyPage>> held;
    for (ULONG i = 0; i < cPages; ++i) {
      // The whole list is checked before the terminal is opened, so a null page leaves the screen
      // untouched.
      if (pages[i] == nullptr) return E_INVALIDARG;
      held.push_back(ComPtr<IPropertyPage>::Share(pages[i]));
    }
    FrameIo io;
    const HRESULT hr = OpenFrameIo(io);
    if (FAILED(hr)) return hr;
    return ShowPropertyFrame(io, caption, cObjects, objects, std::move(held), lcid);
  } catch (...) {
    return ResultOfFailure();
  }
}

}  // namespace comrt::ui
