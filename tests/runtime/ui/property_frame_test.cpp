// The property frame driven by keys, with page objects made here.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "comrt/alloc.h"
#include "tests/runtime/ui/ui_test_support.h"
#include "tests/support/test_support.h"

namespace {

using uitest::Alt;
using uitest::Char;
using uitest::FrameScreen;
using uitest::Key;
using uitest::Script;

const DialogItemTemplate kItems[] = {
    {WC_BUTTONW, u"Flag", 301, BS_AUTOCHECKBOX | WS_TABSTOP, 0, 4, 8, 40, 8},
    {WC_EDITW, nullptr, 302, ES_NUMBER | WS_TABSTOP, 0, 48, 8, 20, 8},
};
const DialogTemplate kPageDialog = {
    WS_CHILD | DS_SETFONT, 0, nullptr, 0, 0, 80, 24, u"MS Sans Serif", 8, kItems,
    std::size(kItems)};

// The strings in PROPPAGEINFO pass to the caller, which frees them with CoTaskMemFree, so they
// must come from the COM task allocator and be fresh copies on every call.
LPOLESTR TaskCopy(const std::u16string& s) {
  auto* out = static_cast<LPOLESTR>(CoTaskMemAlloc((s.size() + 1) * sizeof(OLECHAR)));
  s.copy(out, s.size());
  out[s.size()] = 0;
  return out;
}

// A page as the module's pages behave: marks itself dirty once per change period.
class FakePage final : public IPropertyPage {
 public:
  // The log is borrowed and must outlive the page; two pages share one log, which is what makes
  // the order of calls between them testable.
  FakePage(std::string name, std::u16string title, std::vector<std::string>* log)
      : name_(std::move(name)), title_(std::move(title)), log_(log) {}

  HRESULT QueryInterface(REFIID riid, void** ppv) override {
    if (riid == IID_IUnknown || riid == IID_IPropertyPage) {
      *ppv = static_cast<IPropertyPage*>(this);
      AddRef();
      return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  ULONG AddRef() override { return ++refs_; }
  ULONG Release() override { return --refs_; }  // lives on the test's stack

  // The page holds one reference for as long as it stores a site. A null site gives that reference
  // back, which is how the frame is expected to end.
  HRESULT SetPageSite(IPropertyPageSite* site) override {
    Log(site ? "SetPageSite" : "SetPageSite(null)");
    if (site_ != nullptr) site_->Release();
    site_ = site;
    if (site_ != nullptr) site_->AddRef();
    return S_OK;
  }
  // Builds a new window on each activation and hands this to Proc through the init parameter, so
  // the static procedure can find its page.
  HRESULT Activate(HWND parent, LPCRECT rect, BOOL) override {
    Log("Activate");
    hwnd_ = CreateDialogIndirectParamW(nullptr, &kPageDialog, parent, Proc,
                                       reinterpret_cast<LPARAM>(this));
    MoveWindow(hwnd_, rect->left, rect->top, rect->right - rect->left, rect->bottom - rect->top,
               TRUE);
    // The check state was lost with the previous window, so it is restored from flag_, the last
    // applied value. The page then starts a new change period as clean.
    CheckDlgButton(hwnd_, 301, flag_ ? BST_CHECKED : BST_UNCHECKED);
    dirty_ = false;
    return S_OK;
  }
  HRESULT Deactivate() override {
    Log("Deactivate");
    DestroyWindow(hwnd_);
    hwnd_ = nullptr;
    return S_OK;
  }
  // The title keeps its '&', from which the frame takes the Alt letter of the tab.
  HRESULT GetPageInfo(PROPPAGEINFO* info) override {
    info->pszTitle = TaskCopy(title_);
    info->pszDocString = TaskCopy(u"doc");
    info->pszHelpFile = TaskCopy(u"vximgio.hlp");
    info->size = reportedSize;
    info->dwHelpContext = 0;
    return S_OK;
  }
  HRESULT SetObjects(ULONG count, IUnknown**) override {
    Log("SetObjects(" + std::to_string(count) + ")");
    return S_OK;
  }
  // The number in the log is the show command: 5 is SW_SHOW and 0 is SW_HIDE.
  HRESULT Show(UINT cmd) override {
    Log("Show(" + std::to_string(cmd) + ")");
    // ShowWindow returns the former visibility, not an error, so the comma drops it and the answer
    // is S_OK.
    return ShowWindow(hwnd_, static_cast<int>(cmd)), S_OK;
  }
  HRESULT Move(LPCRECT) override { return S_OK; }
  HRESULT IsPageDirty() override { return dirty_ ? S_OK : S_FALSE; }
  // Reads the live check box, so the window must still exist; calling this after Deactivate would
  // lose the user's change.
  HRESULT Apply() override {
    Log("Apply");
    flag_ = IsDlgButtonChecked(hwnd_, 301) == BST_CHECKED;
    dirty_ = false;
    return S_OK;
  }
  HRESULT Help(LPCOLESTR) override { return E_NOTIMPL; }
  // S_FALSE tells the caller that the page did not use the key.
  HRESULT TranslateAccelerator(MSG* msg) override {
    return IsDialogMessageW(hwnd_, msg) ? S_OK : S_FALSE;
  }

  bool flag_ = false;
  // Two pixels per dialog unit. A test may overwrite this before the frame opens, since
  // GetPageInfo reads it at each call.
  SIZE reportedSize{kPageDialog.cx * 2, kPageDialog.cy * 2};
  IPropertyPageSite* site_ = nullptr;
  // The starting 1 stands for the test's own hold. A count back at 1 after the frame closes shows
  // that the frame released what it took.
  ULONG refs_ = 1;

 private:
  // DWLP_USER is filled at WM_INITDIALOG, so the page pointer is used only for a click, which
  // comes later. Notifications from edit 302 are ignored: typing leaves this page clean.
  static INT_PTR Proc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == WM_INITDIALOG) {
      SetWindowLongPtrW(hwnd, DWLP_USER, lParam);
      return FALSE;
    }
    auto* page = reinterpret_cast<FakePage*>(GetWindowLongPtrW(hwnd, DWLP_USER));
    if (msg == WM_COMMAND && LOWORD(wParam) == 301 && HIWORD(wParam) == BN_CLICKED) {
      page->MarkDirty();
      return TRUE;
    }
    return FALSE;
  }
  // Logs before calling the site, so the entry precedes whatever the frame does in response.
  // Further clicks stay silent until Apply or a new activation clears dirty_.
  void MarkDirty() {
    if (dirty_) return;
    dirty_ = true;
    Log("OnStatusChange");
    site_->OnStatusChange(PROPPAGESTATUS_DIRTY);
  }
  void Log(const std::string& what) { log_->push_back(name_ + "." + what); }

  std::string name_;
  std::u16string title_;
  std::vector<std::string>* log_;
  HWND hwnd_ = nullptr;
  bool dirty_ = false;
};

class FrameTest : public ::testing::Test {
 protected:
  // The installed script stays in scope until the frame call returns, because the frame reads its
  // keys from it while it is open.
  HRESULT Show(Script& script) {
    Script::Installed installed(script);
    IPropertyPage* pages[] = {&first, &second};
    IUnknown* objects[] = {&first, &second};  // any objects; the fakes only count them
    return ComrtShowPropertyFrameWithPages(nullptr, u"Export Image", 2, objects, 2, pages, 0);
  }
  int Count(const std::string& entry) const {
    return static_cast<int>(std::count(log.begin(), log.end(), entry));
  }
  // Declared before the pages, which keep its address, so it is built first and destroyed last.
  std::vector<std::string> log;
  FakePage first{"A", u"&Targa", &log};
  FakePage second{"B", u"&Jpeg", &log};
};

// Space ticks Flag, then four Tabs pass the edit, OK and Cancel to reach Apply. A disabled Apply
// would be skipped, so the focus check also shows that it was enabled.
TEST_F(FrameTest, ApplyIsEnabledOnlyOnceAPageReportsDirty) {
  std::string before, after, applied;
  Script script({[&] { before = FrameScreen(); }, Char(u' '), [&] { after = FrameScreen(); },
                 Key(VK_TAB), Key(VK_TAB), Key(VK_TAB), Key(VK_TAB),
                 [&] { ASSERT_EQ(GetDlgCtrlID(GetFocus()), 0x3021); },  // Apply
                 Key(VK_SPACE), [&] { applied = FrameScreen(); }, Key(VK_ESCAPE)});
  EXPECT_EQ(Show(script), S_OK);
  EXPECT_NE(before.find("- Apply -"), std::string::npos) << before;
  EXPECT_NE(after.find("[ Apply ]"), std::string::npos) << after;
  EXPECT_NE(applied.find("- Apply -"), std::string::npos) << applied;
  EXPECT_EQ(Count("A.OnStatusChange"), 1);
  EXPECT_EQ(Count("A.Apply"), 1);  // Apply stayed open; Escape then applied nothing
  EXPECT_TRUE(first.flag_);
  EXPECT_EQ(Count("B.Apply"), 0);
}

TEST_F(FrameTest, OkAppliesDirtyPagesAndCancelDoesNot) {
  struct Row {
    const char* what;
    std::vector<ComrtKey> close;
    bool applied;
  };
  const Row rows[] = {{"Enter", {Key(VK_RETURN)}, true},
                      {"Escape", {Key(VK_ESCAPE)}, false},
                      {"Alt+A, then Escape", {Alt(u'a'), Key(VK_ESCAPE)}, true}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    // The pages and the log live on between rows, so both the entries and the applied flag must be
    // reset or one row's result would leak into the next.
    log.clear();
    first.flag_ = false;
    std::vector<Script::Step> steps = {Char(u' ')};
    steps.insert(steps.end(), row.close.begin(), row.close.end());
    // Runs only if the frame asks for another key after the closing one, and then fails the test.
    steps.push_back([] { FAIL() << "keys read after closing"; });
    Script script(std::move(steps));
    EXPECT_EQ(Show(script), S_OK);
    EXPECT_EQ(Count("A.Apply"), row.applied ? 1 : 0);
    EXPECT_EQ(first.flag_, row.applied);
    EXPECT_EQ(Count("B.Apply"), 0);  // never dirty
    EXPECT_EQ(log.back(), "B.SetPageSite(null)");
    EXPECT_EQ(first.site_, nullptr);
    EXPECT_EQ(first.refs_, 1u);
  }
}

// Ctrl+PageDown goes from A to B and then wraps back to A, Alt+J picks B, and Ctrl+PageUp returns
// to A. No page is dirty, so leaving one destroys its window at once. Both pages get their site
// and objects before the first is activated.
TEST_F(FrameTest, SwitchingTabsDeactivatesOnePageAndActivatesTheNext) {
  std::string onSecond;
  Script script({Key(VK_NEXT, false, true), [&] { onSecond = FrameScreen(); },
                 Key(VK_NEXT, false, true), Alt(u'j'), Key(VK_PRIOR, false, true), Key(VK_ESCAPE)});
  EXPECT_EQ(Show(script), S_OK);
  const std::vector<std::string> expected = {
      "A.SetPageSite",      "A.SetObjects(2)", "B.SetPageSite", "B.SetObjects(2)",
      "A.Activate",         "A.Show(5)",       "A.Deactivate",  "B.Activate",
      "B.Show(5)",          "B.Deactivate",    "A.Activate",    "A.Show(5)",
      "A.Deactivate",       "B.Activate",      "B.Show(5)",     "B.Deactivate",
      "A.Activate",         "A.Show(5)",       "A.Deactivate",  "A.SetPageSite(null)",
      "B.SetPageSite(null)"};
  EXPECT_EQ(log, expected);
  EXPECT_NE(onSecond.find(" Targa  [Jpeg]"), std::string::npos) << onSecond;
}

// A dirty page is hidden with Show(0) when left, where a clean one would be deactivated. OK then
// applies A before either page loses its window; B was never changed and gets no Apply.
TEST_F(FrameTest, APageLeftWithChangesKeepsItsControlsUntilOk) {
  Script script({Char(u' '), Key(VK_NEXT, false, true), Key(VK_RETURN)});
  EXPECT_EQ(Show(script), S_OK);
  // Apply reads the check box, so the page's window must still exist when OK applies it.
  EXPECT_TRUE(first.flag_);
  const std::vector<std::string> expected = {"A.SetPageSite",
                                             "A.SetObjects(2)",
                                             "B.SetPageSite",
                                             "B.SetObjects(2)",
                                             "A.Activate",
                                             "A.Show(5)",
                                             "A.OnStatusChange",
                                             "A.Show(0)",
                                             "B.Activate",
                                             "B.Show(5)",
                                             "A.Apply",
                                             "A.Deactivate",
                                             "B.Deactivate",
                                             "A.SetPageSite(null)",
                                             "B.SetPageSite(null)"};
  EXPECT_EQ(log, expected);
}

TEST_F(FrameTest, APagesReportedSizeDoesNotSizeTheScreenBeyondReason) {
  first.reportedSize = SIZE{0x7FFFFFFF, 0x7FFFFFFF};
  std::string screen;
  Script script({[&] { screen = FrameScreen(); }, Key(VK_ESCAPE)});
  EXPECT_EQ(Show(script), S_OK);
  // If the screen had no line break, find would return npos, the largest value, and this check
  // would fail too.
  EXPECT_LE(screen.find('\n'), 402u);
  EXPECT_LE(std::count(screen.begin(), screen.end(), '\n'), 210);
}

// Types 42 into the edit, goes back with Shift+Tab and ticks Flag. The script has no closing key:
// when it runs out the source returns FALSE, and the frame still ends with S_OK.
TEST_F(FrameTest, ScreenShowsCaptionTabsPageAndButtons) {
  std::string screen;
  Script script({Key(VK_TAB), Char(u'4'), Char(u'2'), Key(VK_TAB, true), Char(u' '),
                 [&] { screen = FrameScreen(); }});
  EXPECT_EQ(Show(script), S_OK);
  // The page's 80 x 24 units are 20 columns and 3 rows, placed inside the frame's border.
  EXPECT_EQ(screen,
            "+- Export Image --------------+\n"
            "| [Targa]  Jpeg               |\n"
            "+-----------------------------+\n"
            "|                             |\n"
            "| [x] Flag       [42  ]       |\n"
            "|                             |\n"
            "+-----------------------------+\n"
            "| [ OK ] [ Cancel ] [ Apply ] |\n"
            "+-----------------------------+");
}

TEST_F(FrameTest, FailsWithoutATerminalAndShowsNothing) {
  vxtest::TempDir temp;
  const std::string missing = (temp / "no-such-terminal").string();
  const char* previousTerm = std::getenv("TERM");
  // Copied because the pointer from getenv may become invalid once setenv or unsetenv changes the
  // variable.
  const std::string savedTerm = previousTerm == nullptr ? "" : previousTerm;
  struct Row {
    const char* what;
    const char* device;
    const char* term;
  };
  const Row rows[] = {{"no device", missing.c_str(), "xterm"},
                      {"no TERM", "/dev/null", nullptr},
                      {"unknown TERM", "/dev/null", "comrt-unknown-terminal"},
                      {"no cursor addressing", "/dev/null", "dumb"}};
  IPropertyPage* pages[] = {&first};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    ComrtSetTerminalForTesting(row.device);
    if (row.term == nullptr) {
      unsetenv("TERM");
    } else {
      setenv("TERM", row.term, 1);
    }
    // An EXPECT rather than an ASSERT, so a failing row still reaches the code below that restores
    // the terminal and TERM for later tests.
    EXPECT_EQ(ComrtShowPropertyFrameWithPages(nullptr, u"x", 0, nullptr, 1, pages, 0), E_FAIL);
  }
  ComrtSetTerminalForTesting(nullptr);
  if (previousTerm == nullptr) {
    unsetenv("TERM");
  } else {
    setenv("TERM", savedTerm.c_str(), 1);
  }
  // An empty log means not even SetPageSite was called: the terminal is checked before the pages
  // are set up.
  EXPECT_TRUE(log.empty());
}

TEST(WinHelp, RecordsTheLastCall) {
  // The counter covers the whole process, so the test compares against a starting value instead of
  // expecting 1.
  const UINT before = ComrtWinHelpCallsForTesting(nullptr, 0, nullptr, nullptr);
  EXPECT_TRUE(WinHelpW(nullptr, u"dir\\vximgio.hlp", HELP_CONTEXTPOPUP, 0));
  WCHAR file[64] = {};
  UINT command = 0;
  // Starts at 99 so that the expected 0 must have been written by the call.
  ULONG_PTR data = 99;
  EXPECT_EQ(ComrtWinHelpCallsForTesting(file, 64, &command, &data), before + 1);
  EXPECT_EQ(std::u16string(file), u"dir\\vximgio.hlp");
  EXPECT_EQ(command, HELP_CONTEXTPOPUP);
  EXPECT_EQ(data, 0u);
}

}  // namespace
