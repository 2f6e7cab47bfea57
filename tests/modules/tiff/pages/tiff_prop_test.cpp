// TiffProp: the compression list, the predictor that only LZW and Deflate use and the JPEG
// quality that only JPEG uses, each disabled otherwise; what it loads from the first TIFF
// exporter and puts to every one.
#include "tests/pages/page_test_support.h"
#include "tiff/pages/tiff_page_ids.h"
#include "vximgio/vximgio_tiff.h"

namespace {

using namespace pagetest;

// Stands in for an exporter: the getters serve the public fields, which a test sets beforehand,
// and the setters only log their call as text such as "Compression=5" in puts. A put therefore
// does not change what a later get returns.
class FakeTiff : public Fake<ITiffExportCtrl> {
 public:
  FakeTiff() : Fake(IID_ITiffExportCtrl) {}
  HRESULT get_Compression(LONG* v) override { return *v = compression, S_OK; }
  HRESULT put_Compression(LONG v) override { return Put("Compression", v); }
  HRESULT get_Predictor(LONG* v) override { return *v = predictor, S_OK; }
  HRESULT put_Predictor(LONG v) override { return Put("Predictor", v); }
  HRESULT get_JpegQuality(LONG* v) override { return *v = quality, S_OK; }
  HRESULT put_JpegQuality(LONG v) override { return Put("JpegQuality", v); }
  // The same defaults as a new TiffExport has. The last test counts on them for the texts it looks
  // for.
  LONG compression = VXT_TIFF_LZW;
  LONG predictor = 1;
  LONG quality = 75;
};

// Gives the list position from 0, or CB_ERR, which is -1, when nothing is selected; the "unknown"
// row expects that -1.
LRESULT Chosen(HWND dialog) {
  return SendDlgItemMessageW(dialog, vx::IDC_TIFF_COMPRESSION, CB_GETCURSEL, 0, 0);
}
LRESULT Position(HWND dialog) {
  return SendDlgItemMessageW(dialog, vx::IDC_TIFF_QUALITY_SLIDER, TBM_GETPOS, 0, 0);
}
// IsWindowEnabled promises only a nonzero value for an enabled window, so it is compared with
// FALSE and not with TRUE.
bool Enabled(HWND dialog, int id) { return IsWindowEnabled(GetDlgItem(dialog, id)) != FALSE; }

TEST(TiffProp, ShowsTheFirstExportersSettingsAndPutsThemToEvery) {
  // The list runs none, LZW, Deflate, PackBits, JPEG, at positions 0 to 4, which is not the order
  // of the compression numbers. The puts are compared in order as well: compression, predictor,
  // quality. Disabled controls are still put, so the PackBits row expects its predictor and
  // quality.
  const struct {
    const char* name;
    LONG compression, predictor, quality;
    LRESULT shown;  // list position
    bool predictorOn, qualityOn;
    std::vector<std::string> puts;
  } rows[] = {
      {"LZW",
       VXT_TIFF_LZW,
       1,
       75,
       1,
       true,
       false,
       {"Compression=5", "Predictor=1", "JpegQuality=75"}},
      {"Deflate without predictor",
       VXT_TIFF_DEFLATE,
       0,
       30,
       2,
       true,
       false,
       {"Compression=8", "Predictor=0", "JpegQuality=30"}},
      {"PackBits",
       VXT_TIFF_PACKBITS,
       1,
       75,
       3,
       false,
       false,
       {"Compression=32773", "Predictor=1", "JpegQuality=75"}},
      {"JPEG",
       VXT_TIFF_JPEG,
       0,
       55,
       4,
       false,
       true,
       {"Compression=7", "Predictor=0", "JpegQuality=55"}},
      {"none",
       VXT_TIFF_NONE,
       1,
       100,
       0,
       false,
       false,
       {"Compression=1", "Predictor=1", "JpegQuality=100"}},
      // A value no list item stands for selects none, and Apply then leaves it.
      {"unknown", 6, 1, 10, -1, false, false, {"Predictor=1", "JpegQuality=10"}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    // The second exporter keeps its defaults, so in rows with other values its puts can match only
    // if the page took them from the first.
    FakeTiff first, second;
    first.compression = row.compression;
    first.predictor = row.predictor;
    first.quality = row.quality;
    FakeObject other;
    auto page = CreatePage(CLSID_TiffProp);
    ASSERT_TRUE(page);
    // An object that is no TIFF exporter comes first, so the page has to pass over it and load
    // from the first one that is.
    IUnknown* objects[] = {other.Unknown(), first.Unknown(), second.Unknown()};
    ASSERT_EQ(page->SetObjects(3, objects), S_OK);
    ASSERT_EQ(page->Activate(nullptr, &kPageRect, TRUE), S_OK);
    const HWND dialog = FocusedDialog();
    EXPECT_EQ(Chosen(dialog), row.shown);
    EXPECT_EQ(IsDlgButtonChecked(dialog, vx::IDC_TIFF_PREDICTOR),
              row.predictor != 0 ? BST_CHECKED : BST_UNCHECKED);
    EXPECT_EQ(ItemText(dialog, vx::IDC_TIFF_QUALITY), std::to_string(row.quality));
    EXPECT_EQ(Position(dialog), row.quality);
    EXPECT_EQ(Enabled(dialog, vx::IDC_TIFF_PREDICTOR), row.predictorOn);
    EXPECT_EQ(Enabled(dialog, vx::IDC_TIFF_QUALITY), row.qualityOn);
    EXPECT_EQ(Enabled(dialog, vx::IDC_TIFF_QUALITY_SLIDER), row.qualityOn);
    // Filling the controls while loading must not count as a change by the user.
    EXPECT_EQ(page->IsPageDirty(), S_FALSE);
    // Apply puts the values even though the page is clean, which is how the second exporter comes
    // to match the first.
    EXPECT_EQ(page->Apply(), S_OK);
    EXPECT_EQ(first.puts, row.puts);
    EXPECT_EQ(second.puts, row.puts);
    // Takes this row's dialog down before the next row activates its own and asks for the focused
    // one.
    page->Deactivate();
  }
}

TEST(TiffProp, ChoosingJpegEnablesTheQualityWhichTheSliderSets) {
  // A real exporter, not the fake, so the values read back at the end have passed through its own
  // limits.
  auto exporter = Create<ITiffExportCtrl>(CLSID_TiffExport, IID_ITiffExportCtrl);
  ASSERT_TRUE(exporter);
  auto page = CreatePage(CLSID_TiffProp);
  ASSERT_TRUE(page);
  // The script is only set up here and plays while RunFrame runs. From LZW at position 1 three
  // Downs reach JPEG at 4; two Tabs go through the quality box to the slider, where each Left
  // takes one off, 75 to 73, and the box follows.
  KeyScript keys;
  keys.Then([] {
        const HWND dialog = FocusedDialog();
        EXPECT_EQ(GetDlgCtrlID(GetFocus()), vx::IDC_TIFF_COMPRESSION);
        EXPECT_FALSE(Enabled(dialog, vx::IDC_TIFF_QUALITY));
      })
      .Key(VK_DOWN)
      .Key(VK_DOWN)
      .Key(VK_DOWN)  // LZW, then Deflate, PackBits, JPEG
      .Then([&] {
        const HWND dialog = FocusedDialog();
        EXPECT_EQ(Chosen(dialog), 4);
        EXPECT_TRUE(Enabled(dialog, vx::IDC_TIFF_QUALITY));
        EXPECT_FALSE(Enabled(dialog, vx::IDC_TIFF_PREDICTOR));
        EXPECT_EQ(page->IsPageDirty(), S_OK);
      })
      .Key(VK_TAB)  // the predictor is disabled: Tab goes on to the quality box
      .Then([] { EXPECT_EQ(GetDlgCtrlID(GetFocus()), vx::IDC_TIFF_QUALITY); })
      .Key(VK_TAB)
      .Key(VK_LEFT)
      .Key(VK_LEFT)
      .Then([] { EXPECT_EQ(ItemText(FocusedDialog(), vx::IDC_TIFF_QUALITY), "73"); })
      .Key(VK_RETURN);
  ASSERT_EQ(RunFrame(page.Get(), {exporter.Get()}), S_OK);
  // The checks inside the script count only if it ran to its end; without this line a frame that
  // closed early could pass unnoticed.
  EXPECT_TRUE(keys.Finished());
  LONG compression = 0, predictor = 0, quality = 0;
  exporter->get_Compression(&compression);
  exporter->get_Predictor(&predictor);
  exporter->get_JpegQuality(&quality);
  EXPECT_EQ(compression, VXT_TIFF_JPEG);
  EXPECT_EQ(predictor, 1);  // kept while disabled
  EXPECT_EQ(quality, 73);
}

TEST(TiffProp, ThePredictorSwitchesOffForLzw) {
  auto exporter = Create<ITiffExportCtrl>(CLSID_TiffExport, IID_ITiffExportCtrl);
  ASSERT_TRUE(exporter);
  auto page = CreatePage(CLSID_TiffProp);
  ASSERT_TRUE(page);
  KeyScript keys;
  // With LZW chosen the predictor is enabled, so one Tab from the list lands on it, unlike under
  // JPEG, where Tab skips it. Space clears the box and Return accepts the page.
  keys.Key(VK_TAB)
      .Then([] { EXPECT_EQ(GetDlgCtrlID(GetFocus()), vx::IDC_TIFF_PREDICTOR); })
      .Key(VK_SPACE)
      .Key(VK_RETURN);
  ASSERT_EQ(RunFrame(page.Get(), {exporter.Get()}), S_OK);
  EXPECT_TRUE(keys.Finished());
  // The predictor starts at 1, the opposite of what is expected, so a getter that wrote nothing
  // could not pass.
  LONG compression = 0, predictor = 1;
  exporter->get_Compression(&compression);
  exporter->get_Predictor(&predictor);
  EXPECT_EQ(compression, VXT_TIFF_LZW);
  EXPECT_EQ(predictor, 0);
}

TEST(TiffProp, EveryTextShowsWholeInTheTerminal) {
  FakeTiff tiff;
  ShownPage shown;
  // A fatal failure inside a helper returns only from that helper. The wrapper ends the test as
  // well, before the dialog and page in shown are used.
  ASSERT_NO_FATAL_FAILURE(ShowPage(CLSID_TiffProp, tiff.Unknown(), nullptr, &shown));
  const std::string text = DialogText(shown.dialog);
  // The list shows its chosen item and the box its mark, so "LZW", "[x]" and "75" come from the
  // fake's defaults. Each text must be found whole; a label cut short by a narrow control would
  // not match.
  for (const char* label :
       {"Compression:", "LZW", "[x] Horizontal predictor", "JPEG quality:", "75", "%"}) {
    EXPECT_NE(text.find(label), std::string::npos) << label << " in\n" << text;
  }
  shown.page->Deactivate();
}

}  // namespace
