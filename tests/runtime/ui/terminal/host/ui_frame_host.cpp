// Shows a two-page frame on the controlling terminal; writes what happened to the file named
// by its argument when the frame closes.
#include <cstdio>
#include <string>

#include "comrt/alloc.h"
#include "comrt/ui.h"
#include "runtime/testing/comrt_testing.h"

namespace {

const DialogItemTemplate kItems[] = {
    {WC_BUTTONW, u"Flag", 301, BS_AUTOCHECKBOX | WS_TABSTOP, 0, 4, 8, 40, 8},
    {WC_EDITW, nullptr, 302, ES_NUMBER | WS_TABSTOP, 0, 48, 8, 20, 8},
};
const DialogTemplate kDialog = {
    WS_CHILD | DS_SETFONT, 0, nullptr, 0, 0, 100, 24, u"MS Sans Serif", 8, kItems,
    std::size(kItems)};

// The pages live on main's stack and are never deleted through COM, so the reference counts are
// fixed numbers and Release does not reach 0.
class Page final : public IPropertyPage {
 public:
  explicit Page(std::u16string title) : title_(std::move(title)) {}
  HRESULT QueryInterface(REFIID, void** ppv) override {
    *ppv = static_cast<IPropertyPage*>(this);
    return S_OK;
  }
  ULONG AddRef() override { return 2; }
  ULONG Release() override { return 1; }
  HRESULT SetPageSite(IPropertyPageSite* site) override {
    site_ = site;
    return S_OK;
  }
  HRESULT Activate(HWND parent, LPCRECT r, BOOL) override {
    hwnd_ =
        CreateDialogIndirectParamW(nullptr, &kDialog, parent, Proc, reinterpret_cast<LPARAM>(this));
    MoveWindow(hwnd_, r->left, r->top, r->right - r->left, r->bottom - r->top, TRUE);
    return S_OK;
  }
  HRESULT Deactivate() override {
    DestroyWindow(hwnd_);
    return S_OK;
  }
  // The title is allocated with the COM task allocator because the caller frees it. Two bytes per
  // character plus the terminator make 14 bytes for "&First". The other strings are null, meaning
  // there are none.
  HRESULT GetPageInfo(PROPPAGEINFO* info) override {
    info->pszTitle = static_cast<LPOLESTR>(CoTaskMemAlloc((title_.size() + 1) * 2));
    title_.copy(info->pszTitle, title_.size());
    info->pszTitle[title_.size()] = 0;
    info->pszDocString = nullptr;
    info->pszHelpFile = nullptr;
    info->size = SIZE{kDialog.cx * 2, kDialog.cy * 2};
    return S_OK;
  }
  HRESULT SetObjects(ULONG, IUnknown**) override { return S_OK; }
  HRESULT Show(UINT cmd) override { return ShowWindow(hwnd_, static_cast<int>(cmd)), S_OK; }
  HRESULT Move(LPCRECT) override { return S_OK; }
  HRESULT IsPageDirty() override { return dirty_ ? S_OK : S_FALSE; }
  // Counts applications so that the result line can show which pages were applied, and clears
  // dirty_ so the next change is reported again.
  HRESULT Apply() override {
    ++applied;
    dirty_ = false;
    return S_OK;
  }
  HRESULT Help(LPCOLESTR) override { return S_OK; }
  HRESULT TranslateAccelerator(MSG* msg) override {
    return IsDialogMessageW(hwnd_, msg) ? S_OK : S_FALSE;
  }
  int applied = 0;

 private:
  // Both a click and typing count as a change, whichever control sends them. The site is told
  // once, at the first change; later ones are swallowed until Apply clears dirty_.
  static INT_PTR Proc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == WM_INITDIALOG) {
      SetWindowLongPtrW(hwnd, DWLP_USER, lParam);
      return FALSE;
    }
    auto* page = reinterpret_cast<Page*>(GetWindowLongPtrW(hwnd, DWLP_USER));
    const bool change =
        msg == WM_COMMAND && (HIWORD(wParam) == BN_CLICKED || HIWORD(wParam) == EN_CHANGE);
    if (change && !page->dirty_) {
      page->dirty_ = true;
      page->site_->OnStatusChange(PROPPAGESTATUS_DIRTY);
    }
    return change ? TRUE : FALSE;
  }
  std::u16string title_;
  IPropertyPageSite* site_ = nullptr;
  HWND hwnd_ = nullptr;
  bool dirty_ = false;
};

}  // namespace

// Exit code 2 means a wrong argument count and 1 a result file that could not be written. The
// frame's own result does not affect the exit code; it goes into the file.
int main(int argc, char** argv) {
  if (argc != 2) return 2;
  Page first(u"&First"), second(u"&Second");
  IPropertyPage* pages[] = {&first, &second};
  const HRESULT hr =
      ComrtShowPropertyFrameWithPages(nullptr, u"Export Image", 0, nullptr, 2, pages, 0);
  // Opened only after the frame has closed, so the line appearing in the file also signals that
  // the frame is done.
  std::FILE* out = std::fopen(argv[1], "w");
  if (out == nullptr) return 1;
  std::fprintf(out, "hr=%08x first=%d second=%d\n", static_cast<unsigned>(hr), first.applied,
               second.applied);
  // Buffered output may fail as late as the close, so its result decides the exit code.
  return std::fclose(out) == 0 ? 0 : 1;
}
