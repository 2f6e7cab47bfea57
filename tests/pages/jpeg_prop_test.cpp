// JpegProp: quality box and slider that follow each other, the smoothing switch and factor,
// the DCT method, and the order in which fields and texts are loaded.
#include <cstdint>

#include "tests/pages/page_test_support.h"

namespace {

using namespace pagetest;

// Drives the JPEG page in two ways: inside a frame fed by a KeyScript with the module's own
// exporter behind it, and directly through ShowPage with a FakeJpeg that records each put in call
// order. The first shows what the keyboard and the frame's buttons do, the second what exactly
// Apply writes. Fakes are declared before the ShownPage, so the page lets go of them before they
// are destroyed.
LRESULT SliderPosition(HWND dialog) {
  return SendDlgItemMessageW(dialog, vx::IDC_QUALITY_SLIDER, TBM_GETPOS, 0, 0);
}

// Typing replaces the loaded 75. Of "1500" the box keeps "150", the slider stops at its end, 100,
// and the box itself is corrected to "100" only when Tab takes the focus away.
TEST(JpegProp, TypedQualityMovesTheSliderAndIsLimitedWhenTheBoxLosesFocus) {
  auto exporter = Create<IJpegExportCtrl>(CLSID_JpegExport, IID_IJpegExportCtrl);
  ASSERT_TRUE(exporter);
  ASSERT_EQ(exporter->put_Quality(75), S_OK);
  auto page = CreatePage(CLSID_JpegProp);
  ASSERT_TRUE(page);
  KeyScript keys;
  keys.Then([] { EXPECT_EQ(GetDlgCtrlID(GetFocus()), vx::IDC_QUALITY); })
      .Type(u"1500")  // the box takes three characters
      .Then([&] {
        const HWND dialog = FocusedDialog();
        EXPECT_EQ(ItemText(dialog, vx::IDC_QUALITY), "150");
        // The box may hold an excessive number while it is being edited; the slider shows the
        // limited value at once.
        EXPECT_EQ(SliderPosition(dialog), 100);
        EXPECT_EQ(page->IsPageDirty(), S_OK);
      })
      .Key(VK_TAB)
      .Then([] { EXPECT_EQ(ItemText(FocusedDialog(), vx::IDC_QUALITY), "100"); })
      .Key(VK_RETURN);
  ASSERT_EQ(RunFrame(page.Get(), {exporter.Get()}), S_OK);
  EXPECT_TRUE(keys.Finished());
  BYTE quality = 0;
  exporter->get_Quality(&quality);
  EXPECT_EQ(quality, 100);
}

TEST(JpegProp, SliderKeysUpdateTheQualityBox) {
  auto exporter = Create<IJpegExportCtrl>(CLSID_JpegExport, IID_IJpegExportCtrl);
  ASSERT_TRUE(exporter);
  ASSERT_EQ(exporter->put_Quality(75), S_OK);
  auto page = CreatePage(CLSID_JpegProp);
  ASSERT_TRUE(page);
  struct Row {
    WORD key;
    const char* shown;
  };
  // The rows build on each other from 75, so their order matters: an arrow key moves by 1 and a
  // page key by 10, giving 76, 86, 85, 75, 65.
  const Row rows[] = {
      {VK_RIGHT, "76"}, {VK_NEXT, "86"}, {VK_LEFT, "85"}, {VK_PRIOR, "75"}, {VK_PRIOR, "65"}};
  KeyScript keys;
  keys.Key(VK_TAB).Then([] { EXPECT_EQ(GetDlgCtrlID(GetFocus()), vx::IDC_QUALITY_SLIDER); });
  for (const Row& row : rows) {
    // The check runs later, inside RunFrame, so it takes its own copy of the row.
    keys.Key(row.key).Then([row] {
      SCOPED_TRACE(row.key);
      EXPECT_EQ(ItemText(FocusedDialog(), vx::IDC_QUALITY), row.shown);
    });
  }
  keys.Then([&] { EXPECT_EQ(page->IsPageDirty(), S_OK); }).Key(VK_ESCAPE);
  ASSERT_EQ(RunFrame(page.Get(), {exporter.Get()}), S_OK);
  EXPECT_TRUE(keys.Finished());
  BYTE quality = 0;
  exporter->get_Quality(&quality);
  EXPECT_EQ(quality, 75);  // Cancel applies nothing
}

// What a trackbar sends while its thumb is dragged: the thumb's position in the high word.
TEST(JpegProp, DraggingTheThumbUpdatesTheBoxContinuously) {
  FakeJpeg jpeg;
  FakeSite site;
  ShownPage shown;
  ASSERT_NO_FATAL_FAILURE(ShowPage(CLSID_JpegProp, jpeg.Unknown(), &site, &shown));
  const auto& page = shown.page;
  const HWND dialog = shown.dialog;
  const HWND slider = GetDlgItem(dialog, vx::IDC_QUALITY_SLIDER);
  struct Row {
    WORD code;
    WORD thumb;
    const char* shown;
  };
  // A thumb position of 130 lies beyond the range and shows as 100. The last row repeats 55 with
  // the other code and must leave the box as it is.
  const Row rows[] = {{TB_THUMBTRACK, 30, "30"},
                      {TB_THUMBTRACK, 130, "100"},
                      {TB_THUMBPOSITION, 55, "55"},
                      {TB_THUMBTRACK, 55, "55"}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.thumb);
    SendMessageW(dialog, WM_HSCROLL, MAKEWPARAM(row.code, row.thumb),
                 reinterpret_cast<LPARAM>(slider));
    EXPECT_EQ(ItemText(dialog, vx::IDC_QUALITY), row.shown);
  }
  // Several messages changed the value, but only the first edit makes a clean page dirty, so the
  // site hears of it once.
  EXPECT_EQ(site.statusChanges.size(), 1u);
  page->Deactivate();
  page->SetPageSite(nullptr);
}

// Values no exporter stores (but a foreign implementation may give) are limited by the
// controls and written back limited.
TEST(JpegProp, ValuesBeyondTheControlsAreWrittenBackLimited) {
  FakeJpeg jpeg;
  // Each stored value lies outside what its control can show: 255 is limited to 100, a negative
  // factor leaves Smoothing unchecked and is sent as 0, and method -7 falls back to the first
  // method, 0.
  jpeg.quality = 255;
  jpeg.smoothing = INT32_MIN;
  jpeg.method = -7;
  ShownPage shown;
  ASSERT_NO_FATAL_FAILURE(ShowPage(CLSID_JpegProp, jpeg.Unknown(), nullptr, &shown));
  const auto& page = shown.page;
  const HWND dialog = shown.dialog;
  EXPECT_EQ(SliderPosition(dialog), 100);
  EXPECT_EQ(IsDlgButtonChecked(dialog, vx::IDC_SMOOTHING), BST_UNCHECKED);
  EXPECT_EQ(page->Apply(), S_OK);
  // Apply writes all seven properties in this fixed order although the test edited nothing, which
  // is how the limited values get back to the object.
  EXPECT_EQ(jpeg.puts,
            (std::vector<std::string>{"Quality=100", "Baseline=0", "DCTMethod=0", "Grayscale=0",
                                      "Optimize=0", "Progressive=0", "SmoothingFactor=0"}));
  page->Deactivate();
}

TEST(JpegProp, UncheckingSmoothingSendsZeroAndTheRefreshLeavesThePageClean) {
  auto exporter = Create<IJpegExportCtrl>(CLSID_JpegExport, IID_IJpegExportCtrl);
  ASSERT_TRUE(exporter);
  ASSERT_EQ(exporter->put_SmoothingFactor(30), S_OK);
  auto page = CreatePage(CLSID_JpegProp);
  ASSERT_TRUE(page);
  KeyScript keys;
  keys.Then([] {
    const HWND dialog = FocusedDialog();
    EXPECT_EQ(IsDlgButtonChecked(dialog, vx::IDC_SMOOTHING), BST_CHECKED);
    EXPECT_TRUE(IsWindowEnabled(GetDlgItem(dialog, vx::IDC_SMOOTHING_FACTOR)));
    EXPECT_EQ(ItemText(dialog, vx::IDC_SMOOTHING_FACTOR), "30");
  });
  // Quality box, slider, four switches, the checked method, then Smoothing.
  for (int i = 0; i < 7; ++i) keys.Key(VK_TAB);
  keys.Then([] { EXPECT_EQ(GetDlgCtrlID(GetFocus()), vx::IDC_SMOOTHING); })
      .Key(VK_SPACE)
      .Then([] {
        // Unchecking only disables the factor box here; its text is looked at after Alt+A has
        // applied the page.
        EXPECT_FALSE(IsWindowEnabled(GetDlgItem(FocusedDialog(), vx::IDC_SMOOTHING_FACTOR)));
      })
      .Alt(u'a')
      .Then([&] {
        // After Apply the page shows the exporter's values again, so 30 has become 0. Setting that
        // text must not count as an edit, hence the clean page.
        EXPECT_EQ(ItemText(FocusedDialog(), vx::IDC_SMOOTHING_FACTOR), "0");
        EXPECT_EQ(page->IsPageDirty(), S_FALSE);
      })
      .Key(VK_ESCAPE);
  ASSERT_EQ(RunFrame(page.Get(), {exporter.Get()}), S_OK);
  EXPECT_TRUE(keys.Finished());
  LONG smoothing = -1;
  exporter->get_SmoothingFactor(&smoothing);
  // Escape applies nothing, so the 0 was stored by Alt+A.
  EXPECT_EQ(smoothing, 0);
}

TEST(JpegProp, CheckingSmoothingEnablesTheFactorAndTypingSetsIt) {
  FakeJpeg jpeg;
  ShownPage shown;
  ASSERT_NO_FATAL_FAILURE(ShowPage(CLSID_JpegProp, jpeg.Unknown(), nullptr, &shown));
  const auto& page = shown.page;
  const HWND dialog = shown.dialog;
  // The fake starts with factor 0, which loads as an unchecked switch and a disabled box.
  EXPECT_FALSE(IsWindowEnabled(GetDlgItem(dialog, vx::IDC_SMOOTHING_FACTOR)));
  Click(dialog, vx::IDC_SMOOTHING);
  ASSERT_TRUE(IsWindowEnabled(GetDlgItem(dialog, vx::IDC_SMOOTHING_FACTOR)));
  SetFocus(GetDlgItem(dialog, vx::IDC_SMOOTHING_FACTOR));
  // Each character goes through TranslateAccelerator, the way a frame hands its messages to the
  // active page; S_OK means the page consumed it.
  for (char16_t c : std::u16string(u"40")) {
    MSG typed{};
    typed.hwnd = GetFocus();
    typed.message = WM_CHAR;
    typed.wParam = c;
    EXPECT_EQ(page->TranslateAccelerator(&typed), S_OK);
  }
  Click(dialog, vx::IDC_DCT_IFAST);
  EXPECT_EQ(page->Apply(), S_OK);
  // Quality=75 is the fake's starting value, written along with the two edited settings because
  // Apply does not pick out the changed ones.
  EXPECT_EQ(jpeg.puts,
            (std::vector<std::string>{"Quality=75", "Baseline=0", "DCTMethod=1", "Grayscale=0",
                                      "Optimize=0", "Progressive=0", "SmoothingFactor=40"}));
  page->Deactivate();
}

// Each field is stored before its box's text is set, so loading marks nothing, except a stored
// smoothing factor above 100, whose text converts to 100.
TEST(JpegProp, LoadingShowsStoredValuesAndMarksOnlyAnOutOfRangeFactor) {
  // The first group of fields is what the fake stores; checkedMethod and statusChanges are what
  // the page must show and report after loading, and the two put strings are what Apply must
  // write.
  struct Row {
    const char* what;
    BYTE quality;
    int method;
    LONG smoothing;
    int checkedMethod;
    size_t statusChanges;
    const char* methodPut;
    const char* smoothingPut;
  };
  // A stored method of 3 matches no radio button, so the first one is checked and 0 is written
  // back. A factor of 150 stays "150" in the box but is written as 100.
  const Row rows[] = {
      {.what = "plain",
       .quality = 40,
       .method = VXT_DCT_ISLOW,
       .smoothing = 0,
       .checkedMethod = vx::IDC_DCT_ISLOW,
       .statusChanges = 0,
       .methodPut = "DCTMethod=0",
       .smoothingPut = "SmoothingFactor=0"},
      {.what = "fast",
       .quality = 40,
       .method = VXT_DCT_IFAST,
       .smoothing = 20,
       .checkedMethod = vx::IDC_DCT_IFAST,
       .statusChanges = 0,
       .methodPut = "DCTMethod=1",
       .smoothingPut = "SmoothingFactor=20"},
      {.what = "float",
       .quality = 40,
       .method = VXT_DCT_FLOAT,
       .smoothing = 0,
       .checkedMethod = vx::IDC_DCT_FLOAT,
       .statusChanges = 0,
       .methodPut = "DCTMethod=2",
       .smoothingPut = "SmoothingFactor=0"},
      {.what = "stored method 3",
       .quality = 40,
       .method = 3,
       .smoothing = 0,
       .checkedMethod = vx::IDC_DCT_ISLOW,
       .statusChanges = 0,
       .methodPut = "DCTMethod=0",
       .smoothingPut = "SmoothingFactor=0"},
      {.what = "factor 150",
       .quality = 40,
       .method = VXT_DCT_ISLOW,
       .smoothing = 150,
       .checkedMethod = vx::IDC_DCT_ISLOW,
       .statusChanges = 1,
       .methodPut = "DCTMethod=0",
       .smoothingPut = "SmoothingFactor=100"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    FakeJpeg jpeg;
    jpeg.quality = row.quality;
    jpeg.method = row.method;
    jpeg.smoothing = row.smoothing;
    // Baseline and Optimize are set while Grayscale and Progressive stay 0, so a mix-up between
    // these pairs would show in the check boxes or in the puts.
    jpeg.baseline = 1;
    jpeg.optimize = 1;
    FakeSite site;
    ShownPage shown;
    ASSERT_NO_FATAL_FAILURE(ShowPage(CLSID_JpegProp, jpeg.Unknown(), &site, &shown));
    const auto& page = shown.page;
    const HWND dialog = shown.dialog;
    // The page ends up clean in every row, even for factor 150, where the site was notified once
    // during loading.
    EXPECT_EQ(page->IsPageDirty(), S_FALSE);
    EXPECT_EQ(site.statusChanges.size(), row.statusChanges);
    EXPECT_EQ(ItemText(dialog, vx::IDC_QUALITY), "40");
    EXPECT_EQ(SliderPosition(dialog), 40);
    EXPECT_EQ(ItemText(dialog, vx::IDC_SMOOTHING_FACTOR), std::to_string(row.smoothing));
    // Checks that the expected button is on and the other two are off, so a stale second choice is
    // caught.
    for (int id : {vx::IDC_DCT_ISLOW, vx::IDC_DCT_IFAST, vx::IDC_DCT_FLOAT}) {
      EXPECT_EQ(IsDlgButtonChecked(dialog, id),
                id == row.checkedMethod ? BST_CHECKED : BST_UNCHECKED)
          << id;
    }
    EXPECT_EQ(IsDlgButtonChecked(dialog, vx::IDC_BASELINE), BST_CHECKED);
    EXPECT_EQ(IsDlgButtonChecked(dialog, vx::IDC_OPTIMIZED), BST_CHECKED);
    EXPECT_EQ(IsDlgButtonChecked(dialog, vx::IDC_SMOOTHING),
              row.smoothing > 0 ? BST_CHECKED : BST_UNCHECKED);
    EXPECT_EQ(page->Apply(), S_OK);
    EXPECT_EQ(jpeg.puts,
              (std::vector<std::string>{"Quality=40", "Baseline=1", row.methodPut, "Grayscale=0",
                                        "Optimize=1", "Progressive=0", row.smoothingPut}));
    page->Deactivate();
    page->SetPageSite(nullptr);
  }
}

}  // namespace
