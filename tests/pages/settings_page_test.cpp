// What the four pages share: page information, help, site and object handling, the dirty
// protocol, style changes and keyboard routing.
#include <cstring>

#include "tests/pages/page_test_support.h"

namespace {

using namespace pagetest;

// One row per page. The ampersand in a title marks the letter that reaches its tab with Alt.
struct PageRow {
  const char* name;
  const CLSID* clsid;
  const char16_t* title;
  SIZE size;  // template size in dialog units, two pixels per unit on both axes here
};
const PageRow kPages[] = {
    {"TargaProp", &CLSID_TargaProp, u"&Targa", {87, 65}},
    {"BitmapProp", &CLSID_BitmapProp, u"&Bitmap", {86, 53}},
    {"JpegProp", &CLSID_JpegProp, u"&Jpeg", {222, 94}},
    {"PngProp", &CLSID_PngProp, u"&Png", {224, 90}},
};

// The structure and its strings are checked for each page, after a null pointer has been refused
// with E_POINTER.
TEST(SettingsPage, GetPageInfoGivesTitleHelpFileAndSizeInPixels) {
  for (const PageRow& row : kPages) {
    SCOPED_TRACE(row.name);
    auto page = CreatePage(*row.clsid);
    ASSERT_TRUE(page);
    EXPECT_EQ(page->GetPageInfo(nullptr), E_POINTER);
    PROPPAGEINFO info;
    // The filler makes a field that GetPageInfo skips stand out: an unwritten dwHelpContext would
    // read 0xABABABAB, not 0.
    std::memset(&info, 0xAB, sizeof info);
    ASSERT_EQ(page->GetPageInfo(&info), S_OK);
    // This is the size of PROPPAGEINFO with 8-byte pointers: 4 bytes for cb and 4 of padding, 8
    // for the title, 8 for the size, 16 for the other two strings, then 4 for the context and 4 of
    // padding.
    EXPECT_EQ(info.cb, 48u);
    ASSERT_NE(info.pszTitle, nullptr);
    ASSERT_NE(info.pszHelpFile, nullptr);
    ASSERT_NE(info.pszDocString, nullptr);
    EXPECT_EQ(Narrow(info.pszTitle), Narrow(row.title));
    EXPECT_EQ(Narrow(info.pszHelpFile), "vximgio.hlp");
    EXPECT_EQ(Narrow(info.pszDocString), "Your Help String");
    EXPECT_EQ(info.dwHelpContext, 0u);
    // For the Targa page, 87 x 65 units must come back as 174 x 130 pixels.
    EXPECT_EQ(info.size.cx, row.size.cx * 2);
    EXPECT_EQ(info.size.cy, row.size.cy * 2);
    // The caller owns the three strings and has to free them with the COM task allocator.
    CoTaskMemFree(info.pszTitle);
    CoTaskMemFree(info.pszHelpFile);
    CoTaskMemFree(info.pszDocString);
  }
}

// The backslash is added whatever the directory is, so a null directory gives a path that begins
// with it.
TEST(SettingsPage, HelpPassesDirectoryBackslashAndHelpFile) {
  struct Row {
    const char16_t* dir;
    const char16_t* path;
  };
  const Row rows[] = {{u"/usr/share/help", u"/usr/share/help\\vximgio.hlp"},
                      {nullptr, u"\\vximgio.hlp"}};
  auto page = CreatePage(CLSID_TargaProp);
  ASSERT_TRUE(page);
  for (const Row& row : rows) {
    SCOPED_TRACE(Narrow(row.path));
    // Called with null buffers, this only reads the call counter. The later "before + 1" then
    // proves that Help made exactly one call.
    const UINT before = ComrtWinHelpCallsForTesting(nullptr, 0, nullptr, nullptr);
    ASSERT_EQ(page->Help(row.dir), S_OK);
    char16_t file[128] = {};
    UINT command = 0;
    // Starts at a value other than 0, so the zero expected below must have been written.
    ULONG_PTR data = 99;
    EXPECT_EQ(ComrtWinHelpCallsForTesting(file, 128, &command, &data), before + 1);
    EXPECT_EQ(Narrow(file), Narrow(row.path));
    EXPECT_EQ(command, HELP_CONTEXTPOPUP);
    EXPECT_EQ(data, 0u);
  }
}

// Each fake site starts with one reference, and the page adds one while it holds the site. A
// second site is refused without being referenced until the first is taken back with a null
// pointer.
TEST(SettingsPage, SiteIsHeldOnceAndReleased) {
  auto page = CreatePage(CLSID_PngProp);
  ASSERT_TRUE(page);
  FakeSite site, other;
  EXPECT_EQ(page->SetPageSite(&site), S_OK);
  EXPECT_EQ(site.refs, 2u);
  EXPECT_EQ(page->SetPageSite(&other), E_UNEXPECTED);
  EXPECT_EQ(other.refs, 1u);
  EXPECT_EQ(page->SetPageSite(nullptr), S_OK);
  EXPECT_EQ(site.refs, 1u);
  EXPECT_EQ(page->SetPageSite(&other), S_OK);
  // Destroying the page has to release the site it still holds, which brings the count from 2 back
  // to 1.
  page.Reset();
  EXPECT_EQ(other.refs, 1u);
}

// SetObjects must check the array before it lets go of the old objects. The count staying at 2 and
// the puts made by the later Apply both show that the first object is still in use.
TEST(SettingsPage, SetObjectsWithANullArrayKeepsTheHeldObjects) {
  auto page = CreatePage(CLSID_TargaProp);
  ASSERT_TRUE(page);
  FakeTarga targa;
  targa.depth = 16;
  IUnknown* objects[] = {targa.Unknown()};
  ASSERT_EQ(page->SetObjects(1, objects), S_OK);
  EXPECT_EQ(targa.refs, 2u);
  EXPECT_EQ(page->SetObjects(1, nullptr), E_POINTER);
  EXPECT_EQ(targa.refs, 2u);
  ASSERT_EQ(page->Activate(nullptr, &kPageRect, TRUE), S_OK);
  EXPECT_EQ(page->Apply(), S_OK);
  // The 16 set on the fake above went into the dialog on Activate and comes back through Apply.
  EXPECT_EQ(targa.puts, (std::vector<std::string>{"BitDepth=16", "RLE=0"}));
  FakeTarga replacement;
  IUnknown* others[] = {replacement.Unknown()};
  // Replacing the objects is allowed while the dialog is open, and the old one is released at
  // once.
  ASSERT_EQ(page->SetObjects(1, others), S_OK);
  EXPECT_EQ(targa.refs, 1u);
  page->Deactivate();
  page.Reset();
  EXPECT_EQ(replacement.refs, 1u);
}

// Show and Move report E_UNEXPECTED before Activate, and Show does so again after Deactivate has
// destroyed the window.
TEST(SettingsPage, WindowCallsNeedAnActivePage) {
  auto page = CreatePage(CLSID_JpegProp);
  ASSERT_TRUE(page);
  EXPECT_EQ(page->Show(SW_SHOW), E_UNEXPECTED);
  EXPECT_EQ(page->Move(&kPageRect), E_UNEXPECTED);
  ASSERT_EQ(page->Activate(nullptr, &kPageRect, TRUE), S_OK);
  // Activate hands back no window, so the dialog is found through the keyboard focus that now lies
  // in it.
  const HWND dialog = FocusedDialog();
  ASSERT_TRUE(IsWindow(dialog));
  // The null check is tried on an active page, because an inactive one fails with E_UNEXPECTED
  // even for a good rectangle.
  EXPECT_EQ(page->Move(nullptr), E_POINTER);
  EXPECT_EQ(page->Show(SW_SHOW), S_OK);
  EXPECT_TRUE(IsWindowVisible(dialog));
  const RECT moved{0, 0, 300, 200};
  EXPECT_EQ(page->Move(&moved), S_OK);
  RECT now{};
  ASSERT_TRUE(GetWindowRect(dialog, &now));
  EXPECT_EQ(now.right - now.left, 300);
  EXPECT_EQ(now.bottom - now.top, 200);
  EXPECT_EQ(page->Deactivate(), S_OK);
  EXPECT_FALSE(IsWindow(dialog));
  EXPECT_EQ(page->Show(SW_SHOW), E_UNEXPECTED);
}

// One OnStatusChange per run of edits: the first edit after Activate or Apply tells the site.
TEST(SettingsPage, DirtyIsReportedOncePerDirtyPeriod) {
  struct Row {
    const char* name;
    const CLSID* clsid;
    int control;  // a check box or radio button that marks the page dirty
  };
  const Row rows[] = {
      {"TargaProp", &CLSID_TargaProp, vx::IDC_RLE},
      {"JpegProp", &CLSID_JpegProp, vx::IDC_PROGRESSIVE},
      {"PngProp", &CLSID_PngProp, vx::IDC_INTERLACED},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    auto page = CreatePage(*row.clsid);
    ASSERT_TRUE(page);
    FakeSite site;
    FakeTarga targa;
    FakeJpeg jpeg;
    FakePng png;
    IUnknown* objects[] = {targa.Unknown(), jpeg.Unknown(), png.Unknown()};
    ASSERT_EQ(page->SetPageSite(&site), S_OK);
    ASSERT_EQ(page->SetObjects(3, objects), S_OK);
    ASSERT_EQ(page->Activate(nullptr, &kPageRect, TRUE), S_OK);
    const HWND dialog = FocusedDialog();
    EXPECT_EQ(page->IsPageDirty(), S_FALSE);
    Click(dialog, row.control);
    EXPECT_EQ(page->IsPageDirty(), S_OK);
    // Further clicks in the same dirty period must add no notice, so three clicks leave one entry
    // in statusChanges.
    Click(dialog, row.control);
    Click(dialog, row.control);
    EXPECT_EQ(site.statusChanges, std::vector<DWORD>{PROPPAGESTATUS_DIRTY});
    EXPECT_EQ(page->Apply(), S_OK);
    EXPECT_EQ(page->IsPageDirty(), S_FALSE);
    EXPECT_EQ(site.statusChanges.size(), 1u);
    // Apply ended the first period without telling the site. This click opens a second one, hence
    // two entries.
    Click(dialog, row.control);
    EXPECT_EQ(site.statusChanges, (std::vector<DWORD>{PROPPAGESTATUS_DIRTY, PROPPAGESTATUS_DIRTY}));
    page->Deactivate();
    // The site is declared after the page and so is destroyed before it. Taking it back here keeps
    // the page from releasing a dead site.
    page->SetPageSite(nullptr);
  }
}

// Each page is first given only foreign objects, then the same list with its own format added.
// Apply succeeds both times and writes only in the second.
TEST(SettingsPage, ApplyPassesOverObjectsOfOtherFormats) {
  const struct {
    const CLSID* page;
    int own;  // index of the page's own format among the fakes
  } rows[] = {
      {&CLSID_TargaProp, 0}, {&CLSID_BitmapProp, 1}, {&CLSID_JpegProp, 2}, {&CLSID_PngProp, 3}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.own);
    FakeObject plain;
    FakeTarga targa;
    FakeBitmap bitmap;
    FakeJpeg jpeg;
    FakePng png;
    // This array, the array "all" and the index "own" share one order: Targa, Bitmap, JPEG, PNG.
    const std::vector<std::string>* puts[] = {&targa.puts, &bitmap.puts, &jpeg.puts, &png.puts};
    std::vector<IUnknown*> objects = {plain.Unknown()};
    IUnknown* all[] = {targa.Unknown(), bitmap.Unknown(), jpeg.Unknown(), png.Unknown()};
    for (int i = 0; i < 4; ++i) {
      if (i != row.own) objects.push_back(all[i]);
    }
    auto page = CreatePage(*row.page);
    ASSERT_TRUE(page);
    ASSERT_EQ(page->SetObjects(static_cast<ULONG>(objects.size()), objects.data()), S_OK);
    ASSERT_EQ(page->Activate(nullptr, &kPageRect, TRUE), S_OK);
    EXPECT_EQ(page->Apply(), S_OK);
    for (const auto* p : puts) EXPECT_TRUE(p->empty());
    // Its own format among the others is the only one written.
    objects.push_back(all[row.own]);
    ASSERT_EQ(page->SetObjects(static_cast<ULONG>(objects.size()), objects.data()), S_OK);
    EXPECT_EQ(page->Apply(), S_OK);
    // With own = 2, for example, only the JPEG fake may have recorded puts; the other three lists
    // stay empty.
    for (int i = 0; i < 4; ++i) EXPECT_EQ(puts[i]->empty(), i != row.own) << i;
    page->Deactivate();
  }
}

// Apply takes its values from the dialog's controls. Before Activate and after Deactivate there
// are none, so it returns S_OK and leaves the object alone.
TEST(SettingsPage, ApplyWithoutADialogWritesNothing) {
  auto page = CreatePage(CLSID_TargaProp);
  ASSERT_TRUE(page);
  FakeTarga targa;
  IUnknown* objects[] = {targa.Unknown()};
  ASSERT_EQ(page->SetObjects(1, objects), S_OK);
  EXPECT_EQ(page->Apply(), S_OK);
  ASSERT_EQ(page->Activate(nullptr, &kPageRect, TRUE), S_OK);
  ASSERT_EQ(page->Deactivate(), S_OK);
  EXPECT_EQ(page->Apply(), S_OK);
  EXPECT_TRUE(targa.puts.empty());
}

// The dialog handles WM_STYLECHANGING and puts WS_EX_CONTROLPARENT back into each new extended
// style. In Win32, that bit lets Tab navigation reach the controls inside a nested dialog.
TEST(SettingsPage, ExtendedStyleChangesKeepTheControlParentBit) {
  auto page = CreatePage(CLSID_BitmapProp);
  ASSERT_TRUE(page);
  ASSERT_EQ(page->Activate(nullptr, &kPageRect, TRUE), S_OK);
  const HWND dialog = FocusedDialog();
  SetWindowLongPtrW(dialog, GWL_EXSTYLE, WS_EX_STATICEDGE);
  // The caller asked for 0x20000 alone and reads back 0x30000, with the control parent bit added.
  EXPECT_EQ(GetWindowLongPtrW(dialog, GWL_EXSTYLE), WS_EX_STATICEDGE | WS_EX_CONTROLPARENT);
  STYLESTRUCT change{0, WS_CHILD};
  // A change of the ordinary style is left as it was, and the result is 1. For the extended style
  // below the result is 0 and the structure is edited.
  EXPECT_EQ(SendMessageW(dialog, WM_STYLECHANGING, static_cast<WPARAM>(GWL_STYLE),
                         reinterpret_cast<LPARAM>(&change)),
            1);
  EXPECT_EQ(change.styleNew, WS_CHILD);
  // The same structure is sent again, so WS_CHILD is merely a bit pattern here that must survive
  // beside the added one.
  EXPECT_EQ(SendMessageW(dialog, WM_STYLECHANGING, static_cast<WPARAM>(GWL_EXSTYLE),
                         reinterpret_cast<LPARAM>(&change)),
            0);
  EXPECT_EQ(change.styleNew, WS_CHILD | WS_EX_CONTROLPARENT);
  page->Deactivate();
}

TEST(SettingsPage, TranslateAcceleratorOffersOnlyKeyboardAndMouseMessages) {
  auto page = CreatePage(CLSID_PngProp);
  ASSERT_TRUE(page);
  FakePng png;
  png.level = 4;
  IUnknown* objects[] = {png.Unknown()};
  ASSERT_EQ(page->SetObjects(1, objects), S_OK);
  EXPECT_EQ(page->TranslateAccelerator(nullptr), E_POINTER);
  ASSERT_EQ(page->Activate(nullptr, &kPageRect, TRUE), S_OK);
  const HWND slider = GetFocus();
  ASSERT_EQ(GetDlgCtrlID(slider), vx::IDC_COMPRESSION);
  MSG key{};
  key.hwnd = slider;
  key.message = WM_KEYDOWN;
  key.wParam = VK_RIGHT;
  // S_OK means that the page used the message: the slider moves from 4 to 5 and the page becomes
  // dirty.
  EXPECT_EQ(page->TranslateAccelerator(&key), S_OK);
  EXPECT_EQ(SendMessageW(slider, TBM_GETPOS, 0, 0), 5);
  EXPECT_EQ(page->IsPageDirty(), S_OK);
  // A copy that differs only in its message number, so the S_FALSE can come from nothing else.
  MSG command = key;
  command.message = WM_COMMAND;
  EXPECT_EQ(page->TranslateAccelerator(&command), S_FALSE);
  page->Deactivate();
}

}  // namespace
