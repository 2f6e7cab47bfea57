// PngProp: the compression slider and the interlace switch.
#include "tests/pages/page_test_support.h"

namespace {

using namespace pagetest;

// Checks that the PNG page keeps its compression slider within 0 to 9 and carries slider and
// switch values back to the object. The first test shows the page over a FakePng and reads the
// recorded puts; the second runs the frame with a KeyScript over the module's exporter and reads
// the stored values after Enter.
TEST(PngProp, SliderShowsTheStoredLevelWithinItsRange) {
  struct Row {
    LONG stored;
    LRESULT shown;
  };
  // 12 is shown as 9 and -1 as 0, while 3 passes unchanged.
  const Row rows[] = {{12, 9}, {3, 3}, {-1, 0}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.stored);
    FakePng png;
    png.level = row.stored;
    png.interlaced = 1;
    ShownPage shown;
    ASSERT_NO_FATAL_FAILURE(ShowPage(CLSID_PngProp, png.Unknown(), nullptr, &shown));
    const auto& page = shown.page;
    const HWND dialog = shown.dialog;
    EXPECT_EQ(SendDlgItemMessageW(dialog, vx::IDC_COMPRESSION, TBM_GETPOS, 0, 0), row.shown);
    EXPECT_EQ(IsDlgButtonChecked(dialog, vx::IDC_INTERLACED), BST_CHECKED);
    // Limiting the level on load is not an edit, yet Apply still writes the limited value.
    EXPECT_EQ(page->IsPageDirty(), S_FALSE);
    EXPECT_EQ(page->Apply(), S_OK);
    EXPECT_EQ(png.puts, (std::vector<std::string>{"CompressionLevel=" + std::to_string(row.shown),
                                                  "Interlaced=1"}));
    page->Deactivate();
  }
}

TEST(PngProp, KeysMoveTheSliderAndToggleInterlacing) {
  auto exporter = Create<IPngExportCtrl>(CLSID_PngExport, IID_IPngExportCtrl);
  ASSERT_TRUE(exporter);
  ASSERT_EQ(exporter->put_CompressionLevel(5), S_OK);
  ASSERT_EQ(exporter->put_Interlaced(0), S_OK);
  auto page = CreatePage(CLSID_PngProp);
  ASSERT_TRUE(page);
  KeyScript keys;
  // The slider has the focus when the frame opens, so the first key already moves it, from 5 to 6.
  keys.Key(VK_RIGHT)
      .Then([&] {
        EXPECT_EQ(SendDlgItemMessageW(FocusedDialog(), vx::IDC_COMPRESSION, TBM_GETPOS, 0, 0), 6);
        EXPECT_EQ(page->IsPageDirty(), S_OK);
      })
      .Key(VK_TAB)
      .Key(VK_SPACE)
      .Key(VK_RETURN);
  ASSERT_EQ(RunFrame(page.Get(), {exporter.Get()}), S_OK);
  EXPECT_TRUE(keys.Finished());
  LONG level = 0, interlaced = 0;
  exporter->get_CompressionLevel(&level);
  exporter->get_Interlaced(&interlaced);
  EXPECT_EQ(level, 6);
  EXPECT_EQ(interlaced, 1);
}

}  // namespace
