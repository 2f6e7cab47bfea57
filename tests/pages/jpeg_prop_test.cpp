// JpegProp: quality box and slider that follow each other, the smoothing switch and factor,
// the DCT method, and the order in which fields and texts are loaded.
#include <cstdint>

#include "tests/pages/page_test_support.h"

namespace {

using namespace pagetest;

LRESULT SliderPosition(HWND dialog) { return SendDlgItemMessageW(dialog, 203, TBM_GETPOS, 0, 0); }

TEST(JpegProp, TypedQualityMovesTheSliderAndIsLimitedWhenTheBoxLosesFocus) {
  auto exporter = Create<IJpegExportCtrl>(CLSID_JpegExport, IID_IJpegExportCtrl);
  ASSERT_TRUE(exporter);
  ASSERT_EQ(exporter->put_Quality(75), S_OK);
  auto page = CreatePage(CLSID_JpegProp);
  ASSERT_TRUE(page);
  KeyScript keys;
  keys.Then([] { EXPECT_EQ(GetDlgCtrlID(GetFocus()), 204); })
      .Type(u"1500")  // the box takes three characters
      .Then([&] {
        const HWND dialog = FocusedDialog();
        EXPECT_EQ(ItemText(dialog, 204), "150");
        EXPECT_EQ(SliderPosition(dialog), 100);
        EXPECT_EQ(page->IsPageDirty(), S_OK);
      })
      .Key(VK_TAB)
      .Then([] { EXPECT_EQ(ItemText(FocusedDialog(), 204), "100"); })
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
  const Row rows[] = {
      {VK_RIGHT, "76"}, {VK_NEXT, "86"}, {VK_LEFT, "85"}, {VK_PRIOR, "75"}, {VK_PRIOR, "65"}};
  KeyScript keys;
  keys.Key(VK_TAB).Then([] { EXPECT_EQ(GetDlgCtrlID(GetFocus()), 203); });
  for (const Row& row : rows) {
    keys.Key(row.key).Then([row] {
      SCOPED_TRACE(row.key);
      EXPECT_EQ(ItemText(FocusedDialog(), 204), row.shown);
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
  const HWND slider = GetDlgItem(dialog, 203);
  struct Row {
    WORD code;
    WORD thumb;
    const char* shown;
  };
  const Row rows[] = {{TB_THUMBTRACK, 30, "30"},
                      {TB_THUMBTRACK, 130, "100"},
                      {TB_THUMBPOSITION, 55, "55"},
                      {TB_THUMBTRACK, 55, "55"}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.thumb);
    SendMessageW(dialog, WM_HSCROLL, MAKEWPARAM(row.code, row.thumb),
                 reinterpret_cast<LPARAM>(slider));
    EXPECT_EQ(ItemText(dialog, 204), row.shown);
  }
  EXPECT_EQ(site.statusChanges.size(), 1u);
  page->Deactivate();
  page->SetPageSite(nullptr);
}

// Values no exporter stores (but a foreign implementation may give) are limited by the
// controls and written back limited.
TEST(JpegProp, ValuesBeyondTheControlsAreWrittenBackLimited) {
  FakeJpeg jpeg;
  jpeg.quality = 255;
  jpeg.smoothing = INT32_MIN;
  jpeg.method = -7;
  ShownPage shown;
  ASSERT_NO_FATAL_FAILURE(ShowPage(CLSID_JpegProp, jpeg.Unknown(), nullptr, &shown));
  const auto& page = shown.page;
  const HWND dialog = shown.dialog;
  EXPECT_EQ(SliderPosition(dialog), 100);
  EXPECT_EQ(IsDlgButtonChecked(dialog, 214), BST_UNCHECKED);
  EXPECT_EQ(page->Apply(), S_OK);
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
    EXPECT_EQ(IsDlgButtonChecked(dialog, 214), BST_CHECKED);
    EXPECT_TRUE(IsWindowEnabled(GetDlgItem(dialog, 215)));
    EXPECT_EQ(ItemText(dialog, 215), "30");
  });
  // Quality box, slider, four switches, the checked method, then Smoothing.
  for (int i = 0; i < 7; ++i) keys.Key(VK_TAB);
  keys.Then([] { EXPECT_EQ(GetDlgCtrlID(GetFocus()), 214); })
      .Key(VK_SPACE)
      .Then([] { EXPECT_FALSE(IsWindowEnabled(GetDlgItem(FocusedDialog(), 215))); })
      .Alt(u'a')
      .Then([&] {
        EXPECT_EQ(ItemText(FocusedDialog(), 215), "0");
        EXPECT_EQ(page->IsPageDirty(), S_FALSE);
      })
      .Key(VK_ESCAPE);
  ASSERT_EQ(RunFrame(page.Get(), {exporter.Get()}), S_OK);
  EXPECT_TRUE(keys.Finished());
  LONG smoothing = -1;
  exporter->get_SmoothingFactor(&smoothing);
  EXPECT_EQ(smoothing, 0);
}

TEST(JpegProp, CheckingSmoothingEnablesTheFactorAndTypingSetsIt) {
  FakeJpeg jpeg;
  ShownPage shown;
  ASSERT_NO_FATAL_FAILURE(ShowPage(CLSID_JpegProp, jpeg.Unknown(), nullptr, &shown));
  const auto& page = shown.page;
  const HWND dialog = shown.dialog;
  EXPECT_FALSE(IsWindowEnabled(GetDlgItem(dialog, 215)));
  Click(dialog, 214);
  ASSERT_TRUE(IsWindowEnabled(GetDlgItem(dialog, 215)));
  SetFocus(GetDlgItem(dialog, 215));
  for (char16_t c : std::u16string(u"40")) {
    MSG typed{};
    typed.hwnd = GetFocus();
    typed.message = WM_CHAR;
    typed.wParam = c;
    EXPECT_EQ(page->TranslateAccelerator(&typed), S_OK);
  }
  Click(dialog, 212);
  EXPECT_EQ(page->Apply(), S_OK);
  EXPECT_EQ(jpeg.puts,
            (std::vector<std::string>{"Quality=75", "Baseline=0", "DCTMethod=1", "Grayscale=0",
                                      "Optimize=0", "Progressive=0", "SmoothingFactor=40"}));
  page->Deactivate();
}

// Each field is stored before its box's text is set, so loading marks nothing, except a stored
// smoothing factor above 100, whose text converts to 100.
TEST(JpegProp, LoadingShowsStoredValuesAndMarksOnlyAnOutOfRangeFactor) {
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
  const Row rows[] = {
      {"plain", 40, VXT_DCT_ISLOW, 0, 211, 0, "DCTMethod=0", "SmoothingFactor=0"},
      {"fast", 40, VXT_DCT_IFAST, 20, 212, 0, "DCTMethod=1", "SmoothingFactor=20"},
      {"float", 40, VXT_DCT_FLOAT, 0, 213, 0, "DCTMethod=2", "SmoothingFactor=0"},
      {"stored method 3", 40, 3, 0, 211, 0, "DCTMethod=0", "SmoothingFactor=0"},
      {"factor 150", 40, VXT_DCT_ISLOW, 150, 211, 1, "DCTMethod=0", "SmoothingFactor=100"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    FakeJpeg jpeg;
    jpeg.quality = row.quality;
    jpeg.method = row.method;
    jpeg.smoothing = row.smoothing;
    jpeg.baseline = 1;
    jpeg.optimize = 1;
    FakeSite site;
    ShownPage shown;
    ASSERT_NO_FATAL_FAILURE(ShowPage(CLSID_JpegProp, jpeg.Unknown(), &site, &shown));
    const auto& page = shown.page;
    const HWND dialog = shown.dialog;
    EXPECT_EQ(page->IsPageDirty(), S_FALSE);
    EXPECT_EQ(site.statusChanges.size(), row.statusChanges);
    EXPECT_EQ(ItemText(dialog, 204), "40");
    EXPECT_EQ(SliderPosition(dialog), 40);
    EXPECT_EQ(ItemText(dialog, 215), std::to_string(row.smoothing));
    for (int id = 211; id <= 213; ++id) {
      EXPECT_EQ(IsDlgButtonChecked(dialog, id),
                id == row.checkedMethod ? BST_CHECKED : BST_UNCHECKED)
          << id;
    }
    EXPECT_EQ(IsDlgButtonChecked(dialog, 207), BST_CHECKED);
    EXPECT_EQ(IsDlgButtonChecked(dialog, 209), BST_CHECKED);
    EXPECT_EQ(IsDlgButtonChecked(dialog, 214), row.smoothing > 0 ? BST_CHECKED : BST_UNCHECKED);
    EXPECT_EQ(page->Apply(), S_OK);
    EXPECT_EQ(jpeg.puts,
              (std::vector<std::string>{"Quality=40", "Baseline=1", row.methodPut, "Grayscale=0",
                                        "Optimize=1", "Progressive=0", row.smoothingPut}));
    page->Deactivate();
    page->SetPageSite(nullptr);
  }
}

}  // namespace
