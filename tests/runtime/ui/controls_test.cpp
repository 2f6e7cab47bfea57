// Which action sends which notification, for each control the settings dialogs use.
#include <gtest/gtest.h>

#include <functional>

#include "tests/runtime/ui/ui_test_support.h"

namespace {

using uitest::Press;
using uitest::Recorded;
using uitest::TextOf;
using uitest::Type;

constexpr DWORD kTab = WS_TABSTOP;
// The order of the entries is the tab order and also sets the radio group: WS_GROUP on 211 opens
// it and WS_GROUP on 214 starts the next one, which leaves 211 to 213 together. Moving an entry
// changes what the Tab and arrow key tests expect. The entries with id -1 are not addressed by the
// tests.
const DialogItemTemplate kItems[] = {
    {WC_COMBOBOXW, nullptr, 201, CBS_DROPDOWNLIST | WS_VSCROLL | kTab, 0, 7, 21, 64, 61},
    {WC_STATICW, u"Type:", -1, 0, 0, 7, 7, 26, 11},
    {WC_BUTTONW, u"RLE", 202, BS_AUTOCHECKBOX | kTab, 0, 7, 41, 61, 9},
    {WC_EDITW, nullptr, 204, ES_NUMBER | ES_AUTOHSCROLL | WS_BORDER | kTab, 0, 90, 7, 20, 12},
    {TRACKBAR_CLASSW, u"Slider1", 203, TBS_AUTOTICKS | kTab, 0, 90, 21, 100, 15},
    {WC_BUTTONW, u"DCT Method", -1, BS_GROUPBOX, 0, 90, 40, 100, 46},
    {WC_BUTTONW, u"Accurate", 211, BS_AUTORADIOBUTTON | WS_GROUP | kTab, 0, 96, 48, 60, 10},
    {WC_BUTTONW, u"Fast", 212, BS_AUTORADIOBUTTON | kTab, 0, 96, 58, 60, 10},
    {WC_BUTTONW, u"Float", 213, BS_AUTORADIOBUTTON | kTab, 0, 96, 68, 60, 10},
    {WC_BUTTONW, u"Smoothing", 214, BS_AUTOCHECKBOX | WS_GROUP | kTab, 0, 7, 76, 53, 10},
};
const DialogTemplate kDialog = {
    WS_CHILD | DS_SETFONT, 0, nullptr, 0, 0, 200, 94, u"MS Sans Serif", 8, kItems,
    std::size(kItems)};

// A fresh dialog with three combo items and a quiet record.
class Dialog {
 public:
  // The combo box is filled but nothing is selected. The record is shared by all dialogs, so it is
  // cleared last, once creation and filling can no longer add to it.
  Dialog() {
    hwnd = CreateDialogIndirectParamW(nullptr, &kDialog, nullptr, uitest::Recorder, 0);
    for (const char16_t* label : {u"32 bit/pixel", u"24 bit/pixel", u"16 bit/pixel"}) {
      SendDlgItemMessageW(hwnd, 201, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(label));
    }
    Recorded().clear();
  }
  ~Dialog() { DestroyWindow(hwnd); }
  HWND item(int id) const { return GetDlgItem(hwnd, id); }
  LRESULT Send(int id, UINT msg, WPARAM w = 0, LPARAM l = 0) const {
    return SendDlgItemMessageW(hwnd, id, msg, w, l);
  }
  HWND hwnd;
};

// Gives a control the focus as a click would, then forgets what that sent.
void Focus(const Dialog& d, int id) {
  SetFocus(d.item(id));
  Recorded().clear();
}

// One expected message, with wParam split into its halves. For WM_COMMAND these are the control id
// and the notification code; for WM_HSCROLL they are the scroll code and the position.
struct Expected {
  UINT msg;
  WORD low, high;
  int from;  // control whose handle travels in lParam
};

// Compares in order and in full, so an empty list demands silence. The size is asserted first,
// which keeps the indexing of expected in range.
void ExpectEvents(const Dialog& d, const std::vector<Expected>& expected) {
  const auto& got = Recorded();
  ASSERT_EQ(got.size(), expected.size());
  for (size_t i = 0; i < got.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(got[i].msg, expected[i].msg);
    EXPECT_EQ(got[i].low, expected[i].low);
    EXPECT_EQ(got[i].high, expected[i].high);
    EXPECT_EQ(got[i].lParam, reinterpret_cast<LPARAM>(d.item(expected[i].from)));
  }
}

TEST(Controls, EachActionSendsThePlatformsNotifications) {
  struct Row {
    const char* what;
    std::function<void(Dialog&)> act;
    std::vector<Expected> sent;
  };
  const auto cmd = [](int id, WORD code) {
    return Expected{WM_COMMAND, static_cast<WORD>(id), code, id};
  };
  // The high half is 0 because the codes used here carry no position; the platform fills it in for
  // thumb movements. A key press on the trackbar gives two messages, the movement itself and then
  // TB_ENDTRACK.
  const auto scroll = [](WORD code) { return Expected{WM_HSCROLL, code, 0, 203}; };
  const Row rows[] = {
      {"BM_SETCHECK", [](Dialog& d) { d.Send(202, BM_SETCHECK, BST_CHECKED); }, {}},
      {"Space on a check box",
       [](Dialog& d) { Focus(d, 202), Press(d.hwnd, VK_SPACE); },
       {cmd(202, BN_CLICKED)}},
      {"Space on a disabled check box",
       [](Dialog& d) {
         // The focus is set while the box is still enabled, since a disabled window can't take it.
         Focus(d, 202);
         EnableWindow(d.item(202), FALSE);
         Press(d.hwnd, VK_SPACE);
       },
       {}},
      {"CB_SETCURSEL", [](Dialog& d) { d.Send(201, CB_SETCURSEL, 1); }, {}},
      {"Down arrow in a combo box",
       [](Dialog& d) { Focus(d, 201), Press(d.hwnd, VK_DOWN); },
       {cmd(201, CBN_SELCHANGE)}},
      {"Up arrow on the first item",
       [](Dialog& d) {
         // Item 0 is already selected, so Up changes nothing and nothing may be sent. The row
         // before it starts without a selection, so there Down does make a change.
         d.Send(201, CB_SETCURSEL, 0);
         Focus(d, 201);
         Press(d.hwnd, VK_UP);
       },
       {}},
      {"WM_SETTEXT on an edit box",
       [](Dialog& d) { SetDlgItemTextW(d.hwnd, 204, u"75"); },
       {cmd(204, EN_CHANGE)}},
      {"WM_SETTEXT on a static", [](Dialog& d) { SetWindowTextW(d.item(202), u"x"); }, {}},
      {"Typing a digit",
       [](Dialog& d) { Focus(d, 204), Type(d.hwnd, u"7"); },
       {cmd(204, EN_CHANGE)}},
      {"Typing a letter into a digits-only box",
       [](Dialog& d) { Focus(d, 204), Type(d.hwnd, u"x"); },
       {}},
      {"Backspace in an empty box", [](Dialog& d) { Focus(d, 204), Type(d.hwnd, u"\b"); }, {}},
      {"Tab out of an edit box",
       [](Dialog& d) {
         // The next tab stop after 204 is the trackbar, which reports nothing on gaining the
         // focus. The edit box's own message is the only one left.
         Focus(d, 204);
         Press(d.hwnd, VK_TAB);
       },
       {cmd(204, EN_KILLFOCUS)}},
      {"TBM_SETPOS and TBM_SETRANGE",
       [](Dialog& d) {
         d.Send(203, TBM_SETRANGE, TRUE, MAKELPARAM(0, 9));
         d.Send(203, TBM_SETPOS, TRUE, 4);
       },
       {}},
      {"Right arrow on a trackbar",
       [](Dialog& d) { Focus(d, 203), Press(d.hwnd, VK_RIGHT); },
       {scroll(TB_LINEDOWN), scroll(TB_ENDTRACK)}},
      {"Page Up on a trackbar",
       [](Dialog& d) { Focus(d, 203), Press(d.hwnd, VK_PRIOR); },
       {scroll(TB_PAGEUP), scroll(TB_ENDTRACK)}},
      {"End on a trackbar",
       [](Dialog& d) { Focus(d, 203), Press(d.hwnd, VK_END); },
       {scroll(TB_BOTTOM), scroll(TB_ENDTRACK)}},
      {"BM_CLICK on a radio button",
       [](Dialog& d) { d.Send(212, BM_CLICK); },
       {cmd(212, BN_CLICKED)}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    // A new dialog for each row keeps the focus, checks and text of one action from affecting the
    // next.
    Dialog d;
    row.act(d);
    ExpectEvents(d, row.sent);
  }
}

TEST(Controls, AutomaticRadioButtonsClearOnlyTheirGroup) {
  Dialog d;
  d.Send(214, BM_SETCHECK, BST_CHECKED);
  // Sets the starting check without a click, and the empty record confirms that this sends
  // nothing.
  CheckRadioButton(d.hwnd, 211, 213, 211);
  EXPECT_TRUE(Recorded().empty());

  d.Send(213, BM_CLICK);
  EXPECT_EQ(IsDlgButtonChecked(d.hwnd, 211), BST_UNCHECKED);
  EXPECT_EQ(IsDlgButtonChecked(d.hwnd, 212), BST_UNCHECKED);
  EXPECT_EQ(IsDlgButtonChecked(d.hwnd, 213), BST_CHECKED);
  EXPECT_EQ(IsDlgButtonChecked(d.hwnd, 214), BST_CHECKED);  // the next group

  // Arrows move the check inside the group, wrapping, and tell the dialog each time.
  SetFocus(d.item(213));
  // Cleared after the focus change, so that what remains comes from the arrow key alone.
  Recorded().clear();
  // 213 is the last button of its group, so Down wraps to 211 and does not go on to 214. The newly
  // checked button reports a click; the one that loses its check reports nothing.
  Press(d.hwnd, VK_DOWN);
  EXPECT_EQ(GetFocus(), d.item(211));
  EXPECT_EQ(IsDlgButtonChecked(d.hwnd, 211), BST_CHECKED);
  EXPECT_EQ(IsDlgButtonChecked(d.hwnd, 213), BST_UNCHECKED);
  ExpectEvents(d, {{WM_COMMAND, 211, BN_CLICKED, 211}});
}

TEST(Controls, EditLimitAppliesToTypingNotToSetText) {
  Dialog d;
  // With a limit of 3, setting "12345" keeps all five characters. Typing "345" after "12" adds the
  // 3 and drops the rest.
  d.Send(204, EM_LIMITTEXT, 3);
  SetDlgItemTextW(d.hwnd, 204, u"12345");
  EXPECT_EQ(TextOf(d.hwnd, 204), u"12345");

  SetDlgItemTextW(d.hwnd, 204, u"12");
  SetFocus(d.item(204));
  Type(d.hwnd, u"345");
  EXPECT_EQ(TextOf(d.hwnd, 204), u"123");
  Type(d.hwnd, u"\b");
  EXPECT_EQ(TextOf(d.hwnd, 204), u"12");

  // Tabbing in selects the text, so typing replaces it.
  SetDlgItemTextW(d.hwnd, 204, u"75");
  SetFocus(d.item(201));
  // The first Tab goes from the combo box to check box 202 and the second to the edit box.
  Press(d.hwnd, VK_TAB);
  Press(d.hwnd, VK_TAB);
  ASSERT_EQ(GetFocus(), d.item(204));
  Recorded().clear();
  Type(d.hwnd, u"150");
  EXPECT_EQ(TextOf(d.hwnd, 204), u"150");
  // One change per typed digit. Replacing the selected "75" with the first digit does not count as
  // a change of its own.
  EXPECT_EQ(Recorded().size(), 3u);

  BOOL ok = FALSE;
  EXPECT_EQ(GetDlgItemInt(d.hwnd, 204, &ok, FALSE), 150u);
  EXPECT_TRUE(ok);
  // ES_NUMBER filters typing, so setting the text can still bring in a letter. The number is then
  // refused as a whole, not read as 1, and the flag tells this 0 from a real zero.
  SetDlgItemTextW(d.hwnd, 204, u"1x");
  EXPECT_EQ(GetDlgItemInt(d.hwnd, 204, &ok, FALSE), 0u);
  EXPECT_FALSE(ok);
}

TEST(Controls, TrackbarKeepsItsPositionInsideTheRange) {
  struct Row {
    const char* what;
    UINT msg;
    WPARAM wParam;
    LPARAM lParam;
    LRESULT position;
  };
  const Row rows[] = {
      {"above the range", TBM_SETPOS, TRUE, 150, 100},
      {"below the range", TBM_SETPOS, TRUE, -5, 0},
      {"inside", TBM_SETPOS, TRUE, 42, 42},
      {"range shrinks under it", TBM_SETRANGE, TRUE, MAKELPARAM(0, 9), 9},
      {"minimum rises over it", TBM_SETRANGEMIN, TRUE, 60, 60},
      {"maximum falls under it", TBM_SETRANGEMAX, TRUE, 20, 20},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    Dialog d;
    // Starting at 50, inside the default range of 0 to 100, each change of range below passes over
    // the position and has to move it to the nearest end: a maximum of 9 gives 9, a minimum of 60
    // gives 60.
    d.Send(203, TBM_SETPOS, TRUE, 50);
    d.Send(203, row.msg, row.wParam, row.lParam);
    EXPECT_EQ(d.Send(203, TBM_GETPOS), row.position);
  }

  Dialog d;
  d.Send(203, TBM_SETRANGE, TRUE, MAKELPARAM(0, 100));
  d.Send(203, TBM_SETPAGESIZE, 0, 10);
  d.Send(203, TBM_SETPOS, TRUE, 95);
  SetFocus(d.item(203));
  // 95 plus a page of 10 would be 105, so it stops at 100. Page Up then gives 90 and Left, one
  // step, gives 89.
  Press(d.hwnd, VK_NEXT);
  EXPECT_EQ(d.Send(203, TBM_GETPOS), 100);
  Press(d.hwnd, VK_PRIOR);
  Press(d.hwnd, VK_LEFT);
  EXPECT_EQ(d.Send(203, TBM_GETPOS), 89);
  Press(d.hwnd, VK_HOME);
  EXPECT_EQ(d.Send(203, TBM_GETPOS), 0);

  // A step past the end of the widest range stops at the end.
  d.Send(203, TBM_SETRANGEMIN, TRUE, INT32_MIN);
  d.Send(203, TBM_SETRANGEMAX, TRUE, INT32_MAX);
  // From the lowest 32-bit value, a page of 10 downwards does not fit in 32 bits, so the step has
  // to be limited without wrapping round. End and Page Down below try the same at the top.
  d.Send(203, TBM_SETPOS, TRUE, INT32_MIN);
  Press(d.hwnd, VK_PRIOR);
  EXPECT_EQ(d.Send(203, TBM_GETPOS), INT32_MIN);
  Press(d.hwnd, VK_END);
  Press(d.hwnd, VK_NEXT);
  EXPECT_EQ(d.Send(203, TBM_GETPOS), INT32_MAX);
}

TEST(Controls, ComboBoxSelectionAndItems) {
  Dialog d;
  EXPECT_EQ(d.Send(201, CB_GETCURSEL), CB_ERR);
  EXPECT_EQ(d.Send(201, CB_GETCOUNT), 3);
  // Valid indices are 0 to 2. The call fails and there is still no selection.
  EXPECT_EQ(d.Send(201, CB_SETCURSEL, 5), CB_ERR);
  EXPECT_EQ(d.Send(201, CB_GETCURSEL), CB_ERR);
  EXPECT_EQ(d.Send(201, CB_SETCURSEL, 1), 1);
  EXPECT_EQ(d.Send(201, CB_SETITEMDATA, 1, 24), 0);
  EXPECT_EQ(d.Send(201, CB_GETITEMDATA, 1), 24);
  WCHAR label[32] = {};
  // The returned length leaves out the terminator: "24 bit/pixel" has 12 characters.
  EXPECT_EQ(d.Send(201, CB_GETLBTEXT, 1, reinterpret_cast<LPARAM>(label)), 12);
  EXPECT_EQ(std::u16string(label), u"24 bit/pixel");
  EXPECT_EQ(TextOf(d.hwnd, 201), u"24 bit/pixel");
  // Emptying the list also drops the selection, which would otherwise refer to an item that is
  // gone.
  d.Send(201, CB_RESETCONTENT);
  EXPECT_EQ(d.Send(201, CB_GETCOUNT), 0);
  EXPECT_EQ(d.Send(201, CB_GETCURSEL), CB_ERR);
  // Nothing here was done by the user, so not one of these messages may have notified the dialog.
  EXPECT_TRUE(Recorded().empty());
}

}  // namespace
