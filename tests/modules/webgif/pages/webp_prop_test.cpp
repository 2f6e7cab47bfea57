// WebpProp: the quality box and slider that follow each other, the Lossless switch that
// disables them, and the method list; what it loads from the first WebP exporter and puts to
// every one.
#include "tests/pages/page_test_support.h"
#include "vximgio/vximgio_webgif.h"
#include "webgif/pages/webp_page_ids.h"

namespace {

using namespace pagetest;

// Tests the WebP settings page by reading and driving its dialog controls. FakeWebp feeds the page
// chosen values through its getters and logs each put as "Name=value" text, so tests can check the
// order and number of the calls as well as their values. Tests with fakes show the page and call
// Apply themselves; tests of typing and tabbing queue a key script, run the page in a frame with a
// real exporter and read the exporter afterwards.
class FakeWebp : public Fake<IWebpExportCtrl> {
 public:
  FakeWebp() : Fake(IID_IWebpExportCtrl) {}
  HRESULT get_Quality(LONG* v) override { return *v = quality, S_OK; }
  HRESULT put_Quality(LONG v) override { return Put("Quality", v); }
  HRESULT get_Lossless(LONG* v) override { return *v = lossless, S_OK; }
  HRESULT put_Lossless(LONG v) override { return Put("Lossless", v); }
  HRESULT get_Method(LONG* v) override { return *v = method, S_OK; }
  HRESULT put_Method(LONG v) override { return Put("Method", v); }
  LONG quality = 75;
  LONG lossless = 0;
  LONG method = 4;
};

LRESULT Position(HWND dialog) {
  return SendDlgItemMessageW(dialog, vx::IDC_WEBP_QUALITY_SLIDER, TBM_GETPOS, 0, 0);
}
// The list position is the method number itself, 0 to 6; with nothing selected the message returns
// CB_ERR, which is -1.
LRESULT Method(HWND dialog) {
  return SendDlgItemMessageW(dialog, vx::IDC_WEBP_METHOD, CB_GETCURSEL, 0, 0);
}
bool Enabled(HWND dialog, int id) { return IsWindowEnabled(GetDlgItem(dialog, id)) != FALSE; }

TEST(WebpProp, ShowsTheFirstExportersSettingsAndPutsThemToEvery) {
  const struct {
    const char* name;
    LONG quality, lossless, method;
    // Kept apart from method because the list ends at 6: a stored 9 is shown as 6.
    LRESULT shownMethod;
  } rows[] = {
      {"lossy", 30, 0, 2, 2},
      {"lossless", 90, 1, 6, 6},
      {"a method past the list", 50, 0, 9, 6},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    // second keeps the fake's defaults 75, 0, 4, which match no row, so a page that loaded from it
    // would show the wrong values.
    FakeWebp first, second;
    first.quality = row.quality;
    first.lossless = row.lossless;
    first.method = row.method;
    FakeObject other;
    auto page = CreatePage(CLSID_WebpProp);
    ASSERT_TRUE(page);
    // The first object has no WebP settings, so the page has to pass over it and load from the
    // next one.
    IUnknown* objects[] = {other.Unknown(), first.Unknown(), second.Unknown()};
    ASSERT_EQ(page->SetObjects(3, objects), S_OK);
    ASSERT_EQ(page->Activate(nullptr, &kPageRect, TRUE), S_OK);
    const HWND dialog = FocusedDialog();
    EXPECT_EQ(ItemText(dialog, vx::IDC_WEBP_QUALITY), std::to_string(row.quality));
    EXPECT_EQ(Position(dialog), row.quality);
    EXPECT_EQ(IsDlgButtonChecked(dialog, vx::IDC_WEBP_LOSSLESS),
              row.lossless != 0 ? BST_CHECKED : BST_UNCHECKED);
    EXPECT_EQ(Enabled(dialog, vx::IDC_WEBP_QUALITY), row.lossless == 0);
    EXPECT_EQ(Enabled(dialog, vx::IDC_WEBP_QUALITY_SLIDER), row.lossless == 0);
    EXPECT_EQ(Method(dialog), row.shownMethod);
    // Filling the controls from the exporter must not count as a change by the user.
    EXPECT_EQ(page->IsPageDirty(), S_FALSE);
    // Apply puts the values even though the page is not dirty; otherwise second would never
    // receive the settings of first.
    EXPECT_EQ(page->Apply(), S_OK);
    // The quality is put in the lossless row too, although its box is disabled, and the method is
    // put as shown, so 9 goes back as 6.
    const std::vector<std::string> puts = {"Quality=" + std::to_string(row.quality),
                                           "Lossless=" + std::to_string(row.lossless),
                                           "Method=" + std::to_string(row.shownMethod)};
    EXPECT_EQ(first.puts, puts);
    EXPECT_EQ(second.puts, puts);
    page->Deactivate();
  }
}

TEST(WebpProp, WithNothingChosenInTheListTheMethodStays) {
  FakeWebp webp;
  ShownPage shown;
  ASSERT_NO_FATAL_FAILURE(ShowPage(CLSID_WebpProp, webp.Unknown(), nullptr, &shown));
  // Setting the selection to -1 clears it, so the page has no method to read.
  SendDlgItemMessageW(shown.dialog, vx::IDC_WEBP_METHOD, CB_SETCURSEL, static_cast<WPARAM>(-1), 0);
  EXPECT_EQ(shown.page->Apply(), S_OK);
  // Method is missing altogether: the page skips that put and does not send -1, which the exporter
  // would turn into 0.
  EXPECT_EQ(webp.puts, (std::vector<std::string>{"Quality=75", "Lossless=0"}));
  shown.page->Deactivate();
}

TEST(WebpProp, TypedQualityMovesTheSliderAndIsLimitedWhenTheBoxLosesFocus) {
  auto exporter = Create<IWebpExportCtrl>(CLSID_WebpExport, IID_IWebpExportCtrl);
  ASSERT_TRUE(exporter);
  auto page = CreatePage(CLSID_WebpProp);
  ASSERT_TRUE(page);
  KeyScript keys;
  // The box starts at the default 75, so two backspaces empty it and typing 1500 leaves 150.
  keys.Then([] { EXPECT_EQ(GetDlgCtrlID(GetFocus()), vx::IDC_WEBP_QUALITY); })
      .Key(VK_BACK)
      .Key(VK_BACK)
      .Type(u"1500")  // the box takes three characters
      .Then([&] {
        const HWND dialog = FocusedDialog();
        EXPECT_EQ(ItemText(dialog, vx::IDC_WEBP_QUALITY), "150");
        // The slider follows the typing but ends at 100, while the box keeps 150 until it loses
        // focus; limiting it earlier would change the text under the user's hands.
        EXPECT_EQ(Position(dialog), 100);
        EXPECT_EQ(page->IsPageDirty(), S_OK);
      })
      .Key(VK_TAB)
      .Then([] {
        // Leaving the box brings the text down to 100, in step with the slider, so the Left key
        // that follows gives 99.
        EXPECT_EQ(ItemText(FocusedDialog(), vx::IDC_WEBP_QUALITY), "100");
        EXPECT_EQ(GetDlgCtrlID(GetFocus()), vx::IDC_WEBP_QUALITY_SLIDER);
      })
      .Key(VK_LEFT)
      .Then([] { EXPECT_EQ(ItemText(FocusedDialog(), vx::IDC_WEBP_QUALITY), "99"); })
      .Key(VK_RETURN);
  // Returns once the script's Return key has accepted the frame; only then does the exporter hold
  // the values checked below.
  ASSERT_EQ(RunFrame(page.Get(), {exporter.Get()}), S_OK);
  EXPECT_TRUE(keys.Finished());
  LONG quality = 0;
  exporter->get_Quality(&quality);
  EXPECT_EQ(quality, 99);
}

TEST(WebpProp, LosslessDisablesTheQualityAndTheMethodListChanges) {
  auto exporter = Create<IWebpExportCtrl>(CLSID_WebpExport, IID_IWebpExportCtrl);
  ASSERT_TRUE(exporter);
  // 60 is not the default, so finding it at the end shows that the quality was loaded and put back
  // unchanged.
  ASSERT_EQ(exporter->put_Quality(60), S_OK);
  auto page = CreatePage(CLSID_WebpProp);
  ASSERT_TRUE(page);
  KeyScript keys;
  // Tab order is quality box, slider, Lossless, method list. The list starts at the default 4, so
  // two Down keys reach 6.
  keys.Key(VK_TAB)
      .Key(VK_TAB)
      .Then([] { EXPECT_EQ(GetDlgCtrlID(GetFocus()), vx::IDC_WEBP_LOSSLESS); })
      .Key(VK_SPACE)
      .Then([&] {
        const HWND dialog = FocusedDialog();
        EXPECT_FALSE(Enabled(dialog, vx::IDC_WEBP_QUALITY));
        EXPECT_FALSE(Enabled(dialog, vx::IDC_WEBP_QUALITY_SLIDER));
        EXPECT_EQ(page->IsPageDirty(), S_OK);
      })
      .Key(VK_TAB)
      .Then([] { EXPECT_EQ(GetDlgCtrlID(GetFocus()), vx::IDC_WEBP_METHOD); })
      .Key(VK_DOWN)
      .Key(VK_DOWN)
      .Then([] { EXPECT_EQ(Method(FocusedDialog()), 6); })
      .Key(VK_RETURN);
  ASSERT_EQ(RunFrame(page.Get(), {exporter.Get()}), S_OK);
  EXPECT_TRUE(keys.Finished());
  LONG quality = 0, lossless = 0, method = 0;
  exporter->get_Quality(&quality);
  exporter->get_Lossless(&lossless);
  exporter->get_Method(&method);
  EXPECT_EQ(quality, 60);  // kept while the box was disabled
  EXPECT_EQ(lossless, 1);
  EXPECT_EQ(method, 6);
}

TEST(WebpProp, EveryTextShowsWholeInTheTerminal) {
  FakeWebp webp;
  ShownPage shown;
  ASSERT_NO_FATAL_FAILURE(ShowPage(CLSID_WebpProp, webp.Unknown(), nullptr, &shown));
  const std::string text = DialogText(shown.dialog);
  // "4 (default)" is the list entry selected by the fake's method 4; the other texts are fixed
  // labels.
  for (const char* label : {"Quality:", "%", "Lossless", "Method:", "4 (default)"}) {
    EXPECT_NE(text.find(label), std::string::npos) << label << " in\n" << text;
  }
  shown.page->Deactivate();
}

}  // namespace
