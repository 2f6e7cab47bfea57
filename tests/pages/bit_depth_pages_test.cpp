// TargaProp and BitmapProp: the depth list (and RLE) loaded from an exporter, changed with
// the keyboard and written back.
#include "tests/pages/page_test_support.h"

namespace {

using namespace pagetest;

// Reads the label through the control, so the tests check what the user sees and not an index.
std::string SelectedLabel(HWND dialog) {
  const auto at =
      static_cast<WPARAM>(SendDlgItemMessageW(dialog, vx::IDC_BIT_DEPTH, CB_GETCURSEL, 0, 0));
  // CB_GETLBTEXT is not told the buffer's size; 32 units are ample for labels such as "24
  // bit/pixel". Zero filling leaves an empty string if nothing is selected and no text is copied.
  char16_t text[32] = {};
  SendDlgItemMessageW(dialog, vx::IDC_BIT_DEPTH, CB_GETLBTEXT, at, reinterpret_cast<LPARAM>(text));
  return Narrow(text);
}

TEST(TargaProp, ShowsTheStoredDepthAndWritesItBackUntouched) {
  struct Row {
    BYTE stored;
    LONG rle;
    const char* shown;
    const char* written;
  };
  // The list runs 32, 24, 16. A stored 15 matches none of them, so the page shows the first and
  // Apply writes 32: an unknown depth does not survive even an untouched page.
  const Row rows[] = {
      {24, 0, "24 bit/pixel", "BitDepth=24"},
      {16, 1, "16 bit/pixel", "BitDepth=16"},
      {32, 0, "32 bit/pixel", "BitDepth=32"},
      {15, 0, "32 bit/pixel", "BitDepth=32"},  // no such row: the first position
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.stored);
    FakeTarga targa;
    targa.depth = row.stored;
    targa.rle = row.rle;
    ShownPage shown;
    ASSERT_NO_FATAL_FAILURE(ShowPage(CLSID_TargaProp, targa.Unknown(), nullptr, &shown));
    const auto& page = shown.page;
    const HWND dialog = shown.dialog;
    EXPECT_EQ(SendDlgItemMessageW(dialog, vx::IDC_BIT_DEPTH, CB_GETCOUNT, 0, 0), 3);
    EXPECT_EQ(SelectedLabel(dialog), row.shown);
    EXPECT_EQ(IsDlgButtonChecked(dialog, vx::IDC_RLE), row.rle != 0 ? BST_CHECKED : BST_UNCHECKED);
    // Apply is called with no change made, and both properties are still written.
    EXPECT_EQ(page->Apply(), S_OK);
    // The comparison covers the order as well: depth first, then RLE, once each.
    EXPECT_EQ(targa.puts,
              (std::vector<std::string>{row.written, "RLE=" + std::to_string(row.rle)}));
    page->Deactivate();
  }
}

// The page gets two Targa exporters and a JPEG one. The fake records each put, the real exporter
// is read back, and the JPEG quality is compared with its value from before.
TEST(TargaProp, KeysSetDepthAndRleOnEveryTargaExporter) {
  auto exporter = Create<ITargaExportCtrl>(CLSID_TargaExport, IID_ITargaExportCtrl);
  auto jpeg = Create<IJpegExportCtrl>(CLSID_JpegExport, IID_IJpegExportCtrl);
  ASSERT_TRUE(exporter && jpeg);
  ASSERT_EQ(exporter->put_BitDepth(24), S_OK);
  ASSERT_EQ(exporter->put_RLE(0), S_OK);
  BYTE jpegQuality = 0;
  jpeg->get_Quality(&jpegQuality);
  FakeTarga fake;
  auto page = CreatePage(CLSID_TargaProp);
  ASSERT_TRUE(page);
  KeyScript keys;
  // The script is queued before RunFrame, and its checks run while the frame is open. Down moves
  // from 24 to 16 and makes the page dirty, Tab and Space tick RLE, and Return applies and closes.
  keys.Then([] { EXPECT_NE(FrameText().find("24 bit/pixel"), std::string::npos) << FrameText(); })
      .Key(VK_DOWN)
      .Then([&] {
        EXPECT_EQ(SelectedLabel(FocusedDialog()), "16 bit/pixel");
        EXPECT_EQ(page->IsPageDirty(), S_OK);
      })
      .Key(VK_TAB)
      .Key(VK_SPACE)
      .Then([] { EXPECT_EQ(IsDlgButtonChecked(FocusedDialog(), vx::IDC_RLE), BST_CHECKED); })
      .Key(VK_RETURN);
  ASSERT_EQ(RunFrame(page.Get(), {exporter.Get(), fake.Unknown(), jpeg.Get()}), S_OK);
  // Without this, a script that stopped early would leave its remaining checks unrun and
  // unnoticed.
  EXPECT_TRUE(keys.Finished());
  BYTE depth = 0;
  LONG rle = 0;
  exporter->get_BitDepth(&depth);
  exporter->get_RLE(&rle);
  EXPECT_EQ(depth, 16);
  EXPECT_EQ(rle, 1);
  EXPECT_EQ(fake.puts, (std::vector<std::string>{"BitDepth=16", "RLE=1"}));
  BYTE quality = 0;
  jpeg->get_Quality(&quality);
  EXPECT_EQ(quality, jpegQuality);
}

TEST(TargaProp, NoSelectionSendsDepthZeroWhichTheExporterIgnores) {
  auto exporter = Create<ITargaExportCtrl>(CLSID_TargaExport, IID_ITargaExportCtrl);
  ASSERT_TRUE(exporter);
  ASSERT_EQ(exporter->put_BitDepth(24), S_OK);
  FakeTarga fake;
  auto page = CreatePage(CLSID_TargaProp);
  ASSERT_TRUE(page);
  KeyScript keys;
  keys.Key(VK_TAB)
      .Key(VK_SPACE)  // RLE, so the page has something to apply
      .Then([] {
        // An index of -1 clears the selection. A selection set by message sends no change notice
        // to the dialog, so this step alone would not make the page dirty.
        SendDlgItemMessageW(FocusedDialog(), vx::IDC_BIT_DEPTH, CB_SETCURSEL,
                            static_cast<WPARAM>(-1), 0);
      })
      .Key(VK_RETURN);
  ASSERT_EQ(RunFrame(page.Get(), {exporter.Get(), fake.Unknown()}), S_OK);
  EXPECT_TRUE(keys.Finished());
  // The fake shows what the page sends, a depth of 0; the real exporter below shows the effect,
  // its depth still being 24.
  EXPECT_EQ(fake.puts, (std::vector<std::string>{"BitDepth=0", "RLE=1"}));
  BYTE depth = 0;
  exporter->get_BitDepth(&depth);
  EXPECT_EQ(depth, 24);
}

TEST(BitmapProp, ArrowKeysChooseTheDepth) {
  struct Row {
    WORD key;
    BYTE written;
  };
  // Starting at 24, the middle of the list, one key press reaches either neighbour: Down gives 16
  // and Up gives 32.
  const Row rows[] = {{VK_DOWN, 16}, {VK_UP, 32}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.written);
    auto exporter = Create<IBitmapExportCtrl>(CLSID_BitmapExport, IID_IBitmapExportCtrl);
    ASSERT_TRUE(exporter);
    ASSERT_EQ(exporter->put_BitDepth(24), S_OK);
    FakeBitmap fake;
    FakeTarga targa;
    auto page = CreatePage(CLSID_BitmapProp);
    ASSERT_TRUE(page);
    KeyScript keys;
    keys.Then([] { EXPECT_EQ(SelectedLabel(FocusedDialog()), "24 bit/pixel"); })
        .Key(row.key)
        .Key(VK_RETURN);
    // The Targa object stands first, so the page has to pass over it and take its starting depth
    // from a bitmap exporter.
    ASSERT_EQ(RunFrame(page.Get(), {targa.Unknown(), exporter.Get(), fake.Unknown()}), S_OK);
    EXPECT_TRUE(keys.Finished());
    BYTE depth = 0;
    exporter->get_BitDepth(&depth);
    EXPECT_EQ(depth, row.written);
    // A bitmap exporter receives the depth alone, with no RLE put after it.
    EXPECT_EQ(fake.puts, std::vector<std::string>{"BitDepth=" + std::to_string(row.written)});
    EXPECT_TRUE(targa.puts.empty());
  }
}

}  // namespace
