/*
 * Carries the WebP settings between the page's controls and the objects being edited.
 * RefreshControls reads the first object that offers IWebpExportCtrl, while PutToObjects writes to
 * each one that does. A change by the user only marks the page dirty; the values are read from the
 * controls when PutToObjects runs.
 */
#include "webgif/pages/webp_prop.h"

#include <algorithm>

#include "vximgio/vximgio_webgif.h"
#include "webgif/pages/webp_page_ids.h"

namespace vx {

namespace {

// The list's items, in the order of the methods they stand for.
constexpr const char16_t* kMethods[] = {u"0 (fastest)", u"1", u"2",           u"3",
                                        u"4 (default)", u"5", u"6 (smallest)"};
constexpr LONG kMethodCount = sizeof(kMethods) / sizeof(kMethods[0]);

}  // namespace

WebpProp::WebpProp()
    : SettingsPage(PageResources{IDD_WEBPPROP, IDS_TITLE_WEBPPROP, IDS_HELPFILE_WEBPPROP,
                                 IDS_DOCSTRING_WEBPPROP}),
      quality_(*this, IDC_WEBP_QUALITY_SLIDER, IDC_WEBP_QUALITY) {}

void WebpProp::InitDialog() {
  quality_.Init();
  // The list is created without CBS_SORT, so an item's index equals its method number: item 4 is
  // method 4.
  for (const char16_t* label : kMethods) {
    SendItem(IDC_WEBP_METHOD, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(label));
  }
  ClearDirty();
  RefreshControls();
  // Drops any mark left by setting the controls, so that the page opens as unchanged.
  ClearDirty();
}

void WebpProp::RefreshControls() {
  const auto settings = FirstObjectWith<IWebpExportCtrl>(IID_IWebpExportCtrl);
  if (!settings) return;
  LONG quality = 0, lossless = 0, method = 0;
  settings->get_Quality(&quality);
  settings->get_Lossless(&lossless);
  settings->get_Method(&method);
  quality_.Show(quality);
  SetChecked(IDC_WEBP_LOSSLESS, lossless != 0);
  // Lossless files have no quality to choose.
  quality_.Enable(lossless == 0);
  SendItem(IDC_WEBP_METHOD, CB_SETCURSEL, static_cast<WPARAM>(std::clamp<LONG>(method, 0, 6)));
}

void WebpProp::PutToObjects() {
  // Read even while Lossless has the pair disabled, so the quality is put along with the switch.
  const LONG quality = quality_.TakeSliderPosition();
  const LONG lossless = IsChecked(IDC_WEBP_LOSSLESS) ? 1 : 0;
  // With nothing chosen in the list the method stays as it is.
  const auto method = static_cast<LONG>(SendItem(IDC_WEBP_METHOD, CB_GETCURSEL));
  ForEachObjectWith<IWebpExportCtrl>(IID_IWebpExportCtrl, [&](IWebpExportCtrl* settings) {
    settings->put_Quality(quality);
    settings->put_Lossless(lossless);
    // CB_GETCURSEL answers CB_ERR, which is -1, when nothing is chosen, and this test then skips
    // the put.
    if (method >= 0 && method < kMethodCount) settings->put_Method(method);
  });
}

bool WebpProp::OnCommand(int id, UINT code) {
  if (quality_.OnCommand(id, code)) return true;
  if (id == IDC_WEBP_LOSSLESS && code == BN_CLICKED) {
    // An automatic check box has already changed when BN_CLICKED arrives, so IsChecked gives the
    // new state.
    quality_.Enable(!IsChecked(IDC_WEBP_LOSSLESS));
    MarkDirty();
    return true;
  }
  if (id == IDC_WEBP_METHOD && code == CBN_SELCHANGE) {
    MarkDirty();
    return true;
  }
  return false;
}

bool WebpProp::OnHScroll(WPARAM wParam, HWND slider) { return quality_.OnHScroll(wParam, slider); }

}  // namespace vx
