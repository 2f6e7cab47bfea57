// PngProp: the compression slider and the interlace switch.
#include "comrt/storage.h"
#include "tests/pages/page_test_support.h"

namespace {

using namespace pagetest;

// A level outside the slider's range is shown at the nearer end, and Apply writes the shown value.
// A stored 12 is shown as 9 and applied as "CompressionLevel=9"; a stored -1 becomes 0.
TEST(PngProp, SliderShowsTheStoredLevelWithinItsRange) {
  struct Row {
    LONG stored;
    LRESULT shown;
  };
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
    // Pulling the level into range while loading doesn't count as an edit, so the page starts
    // clean even for 12 and -1.
    EXPECT_EQ(page->IsPageDirty(), S_FALSE);
    EXPECT_EQ(page->Apply(), S_OK);
    // Apply puts both settings although nothing was edited. The comparison also fixes the order,
    // level before interlacing.
    EXPECT_EQ(png.puts, (std::vector<std::string>{"CompressionLevel=" + std::to_string(row.shown),
                                                  "Interlaced=1"}));
    page->Deactivate();
  }
}

// Drives a real exporter through the whole frame by keyboard. Right moves the slider, Tab goes on
// to the check box, Space toggles it and Return ends the frame with the values applied.
TEST(PngProp, KeysMoveTheSliderAndToggleInterlacing) {
  auto exporter = Create<IPngExportCtrl>(CLSID_PngExport, IID_IPngExportCtrl);
  ASSERT_TRUE(exporter);
  ASSERT_EQ(exporter->put_CompressionLevel(5), S_OK);
  ASSERT_EQ(exporter->put_Interlaced(0), S_OK);
  auto page = CreatePage(CLSID_PngProp);
  ASSERT_TRUE(page);
  KeyScript keys;
  keys.Key(VK_RIGHT)
      .Then([&] {
        // Runs between the Right key and Tab, while the slider still has the focus: 5 has become
        // 6.
        EXPECT_EQ(SendDlgItemMessageW(FocusedDialog(), vx::IDC_COMPRESSION, TBM_GETPOS, 0, 0), 6);
        EXPECT_EQ(page->IsPageDirty(), S_OK);
      })
      .Key(VK_TAB)
      .Key(VK_SPACE)
      .Key(VK_RETURN);
  ASSERT_EQ(RunFrame(page.Get(), {exporter.Get()}), S_OK);
  // Without this check, a frame that ended early could leave later steps, and the expectations
  // inside them, unrun without notice.
  EXPECT_TRUE(keys.Finished());
  LONG level = 0, interlaced = 0;
  exporter->get_CompressionLevel(&level);
  exporter->get_Interlaced(&interlaced);
  EXPECT_EQ(level, 6);
  EXPECT_EQ(interlaced, 1);
}

}  // namespace

namespace {

// The lists show the exporter's colour type and filter; Apply puts only what was changed, so
// that settings left alone stay unchanged (and unwritten); an exporter without them leaves
// both lists empty and disabled.
TEST(PngProp, ColourTypeAndFilterListsPutOnlyWhatChanged) {
  // The "Shown" pair is the selection right after the page opens, and the "Pick" pair is what the
  // test selects. The last two fields are what the exporter must hold after Apply.
  struct Row {
    const char* name;
    LRESULT colorShown, filterShown;  // chosen in the lists before Apply, -1: left alone
    LRESULT colorPick, filterPick;
    HRESULT extraDirty;
    tagVXT_PNG_COLOR color;
    tagVXT_PNG_FILTER filter;
  };
  const Row rows[] = {
      {"left alone", 1, 5, -1, -1, S_FALSE, VXT_PNG_COLOR_GRAY, VXT_PNG_FILTER_PAETH},
      {"filter picked", 1, 5, -1, 1, S_OK, VXT_PNG_COLOR_GRAY, VXT_PNG_FILTER_NONE},
      {"both picked", 1, 5, 0, 2, S_OK, VXT_PNG_COLOR_AUTO, VXT_PNG_FILTER_SUB},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    auto exporter = Create<IPngExportCtrl2>(CLSID_PngExport, IID_IPngExportCtrl2);
    ASSERT_TRUE(exporter);
    ASSERT_EQ(exporter->put_ColorType(VXT_PNG_COLOR_GRAY), S_OK);
    ASSERT_EQ(exporter->put_Filter(VXT_PNG_FILTER_PAETH), S_OK);
    ComPtr<IZUZavezExtraSettings> extra;
    ASSERT_EQ(exporter->QueryInterface(IID_IZUZavezExtraSettings, extra.PutVoid()), S_OK);
    ComPtr<IStream> saved;
    ASSERT_EQ(CreateStreamOnHGlobal(nullptr, TRUE, saved.Put()), S_OK);
    // The first row's S_FALSE depends on this save: the two puts above are made on the same
    // exporter, and a dirty mark left by them would look like a write by Apply.
    ASSERT_EQ(extra->SaveExtraSettings(saved.Get(), TRUE), S_OK);  // clean to begin with
    ShownPage shown;
    ASSERT_NO_FATAL_FAILURE(ShowPage(CLSID_PngProp, exporter.Get(), nullptr, &shown));
    const HWND dialog = shown.dialog;
    EXPECT_EQ(SendDlgItemMessageW(dialog, vx::IDC_COLOR_TYPE, CB_GETCURSEL, 0, 0), row.colorShown);
    EXPECT_EQ(SendDlgItemMessageW(dialog, vx::IDC_ROW_FILTER, CB_GETCURSEL, 0, 0), row.filterShown);
    // In Win32, CB_SETCURSEL sends the dialog no CBN_SELCHANGE, so Apply has to find the change by
    // reading the list.
    if (row.colorPick >= 0)
      SendDlgItemMessageW(dialog, vx::IDC_COLOR_TYPE, CB_SETCURSEL, row.colorPick, 0);
    if (row.filterPick >= 0)
      SendDlgItemMessageW(dialog, vx::IDC_ROW_FILTER, CB_SETCURSEL, row.filterPick, 0);
    EXPECT_EQ(shown.page->Apply(), S_OK);
    EXPECT_EQ(extra->IsExtraSettingsDirty(), row.extraDirty);
    // Neither start value is expected in a row, so a getter that writes nothing is noticed.
    tagVXT_PNG_COLOR color = VXT_PNG_COLOR_RGBA;
    tagVXT_PNG_FILTER filter = VXT_PNG_FILTER_ADAPTIVE;
    exporter->get_ColorType(&color);
    exporter->get_Filter(&filter);
    EXPECT_EQ(color, row.color);
    EXPECT_EQ(filter, row.filter);
    shown.page->Deactivate();
  }
  FakePng old;
  ShownPage shown;
  ASSERT_NO_FATAL_FAILURE(ShowPage(CLSID_PngProp, old.Unknown(), nullptr, &shown));
  for (int id : {vx::IDC_COLOR_TYPE, vx::IDC_ROW_FILTER}) {
    SCOPED_TRACE(id);
    EXPECT_FALSE(IsWindowEnabled(GetDlgItem(shown.dialog, id)));
    // CB_GETCURSEL answers CB_ERR when no item is selected.
    EXPECT_EQ(SendDlgItemMessageW(shown.dialog, id, CB_GETCURSEL, 0, 0), CB_ERR);
  }
  shown.page->Deactivate();
}

}  // namespace
