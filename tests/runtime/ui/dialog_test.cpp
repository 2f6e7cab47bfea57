// Dialog creation from a template, Tab order, style changes and the text layout of a dialog.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstring>

#include "comrt/resources.h"
#include "tests/runtime/ui/ui_test_support.h"

namespace {

using uitest::Press;

constexpr DWORD kTab = WS_TABSTOP;
// Order matters here: Tab walks the items as listed, and the first one with WS_TABSTOP takes the
// default focus. WS_GROUP on 211 and again on 204 bounds the radio group to 211 and 212.
const DialogItemTemplate kItems[] = {
    {WC_COMBOBOXW, nullptr, 201, CBS_DROPDOWNLIST | kTab, 0, 7, 21, 64, 61},
    {WC_STATICW, u"Type:", -1, 0, 0, 7, 7, 26, 11},
    {WC_BUTTONW, u"RLE", 202, BS_AUTOCHECKBOX | kTab, 0, 7, 41, 61, 9},
    {WC_BUTTONW, u"A", 211, BS_AUTORADIOBUTTON | WS_GROUP | kTab, 0, 7, 50, 30, 8},
    {WC_BUTTONW, u"B", 212, BS_AUTORADIOBUTTON | kTab, 0, 40, 50, 30, 8},
    {WC_EDITW, nullptr, 204, ES_NUMBER | WS_GROUP | kTab, 0, 7, 58, 20, 8},
};
// WS_VISIBLE is left out, so a test that needs a shown dialog adds it to its own copy.
const DialogTemplate kDialog = {
    WS_CHILD | DS_SETFONT, 0, nullptr, 0, 0, 87, 65, u"MS Sans Serif", 8, kItems,
    std::size(kItems)};

// What Procedure saw during the last creation. The starting values are the opposite of what the
// tests expect, so a handler that never ran cannot pass: visible starts true and must be turned
// false.
struct InitSeen {
  int calls = 0;
  bool controlsExisted = false;
  bool visible = true;
  LPARAM param = 0;
  HWND focusDefault = nullptr;
  DWORD styleOld = 0;
};
InitSeen seen;

// Records the state at WM_INITDIALOG and edits the extended style at WM_STYLECHANGING. The results
// go through the global seen, so a test that reads it must reset it before creating a dialog.
INT_PTR Procedure(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_INITDIALOG) {
    ++seen.calls;
    seen.controlsExisted = GetDlgItem(hwnd, 201) != nullptr && GetDlgItem(hwnd, 204) != nullptr;
    seen.visible = IsWindowVisible(hwnd) != FALSE;
    seen.param = lParam;
    seen.focusDefault = reinterpret_cast<HWND>(wParam);
    SetWindowLongPtrW(hwnd, DWLP_USER, lParam);
    return TRUE;
  }
  // wParam tells which style word is changing. The message arrives before the new value is stored,
  // so the bit added to styleNew ends up in the window.
  if (msg == WM_STYLECHANGING && static_cast<int>(wParam) == GWL_EXSTYLE) {
    auto* change = reinterpret_cast<STYLESTRUCT*>(lParam);
    seen.styleOld = change->styleOld;
    change->styleNew |= WS_EX_CONTROLPARENT;
    // A dialog procedure's TRUE only says the message was handled; the message's own result
    // travels in DWLP_MSGRESULT.
    SetWindowLongPtrW(hwnd, DWLP_MSGRESULT, 0);
    return TRUE;
  }
  return FALSE;
}

TEST(Dialog, InitDialogArrivesAfterTheControlsAndBeforeShowing) {
  seen = {};
  // Works on a copy because kDialog is const and shared with the other tests; the copy still
  // points at the same kItems.
  DialogTemplate shown = kDialog;
  shown.style |= WS_VISIBLE;
  HWND d = CreateDialogIndirectParamW(nullptr, &shown, nullptr, Procedure, 77);
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(seen.calls, 1);
  EXPECT_TRUE(seen.controlsExisted);
  EXPECT_FALSE(seen.visible);
  EXPECT_EQ(seen.param, 77);
  EXPECT_EQ(seen.focusDefault, GetDlgItem(d, 201));
  EXPECT_EQ(GetFocus(), GetDlgItem(d, 201));  // TRUE from WM_INITDIALOG takes the default
  EXPECT_TRUE(IsWindowVisible(d));
  EXPECT_EQ(GetWindowLongPtrW(d, DWLP_USER), 77);
  EXPECT_EQ(GetDlgCtrlID(GetDlgItem(d, 202)), 202);
  EXPECT_EQ(GetDlgItem(d, 999), nullptr);

  // After destruction the old handle is used on purpose: lookups and messages through it must
  // answer null or 0, and the focus must not stay on a destroyed control.
  EXPECT_TRUE(DestroyWindow(d));
  EXPECT_FALSE(IsWindow(d));
  EXPECT_EQ(GetDlgItem(d, 201), nullptr);
  EXPECT_EQ(GetFocus(), nullptr);
  EXPECT_EQ(SendDlgItemMessageW(d, 201, CB_GETCOUNT, 0, 0), 0);
}

}  // namespace

// The lookup a module exports: dialog 112 is the template above; 113 is not a template.
extern "C" __attribute__((visibility("default"))) const BYTE* ComrtModuleResource(const char* type,
                                                                                  UINT id,
                                                                                  DWORD* size) {
  // Three bytes are fewer than a DialogTemplate takes up, so creating dialog 113 is expected to
  // return null.
  static const BYTE notATemplate[3] = {1, 2, 3};
  if (std::strcmp(type, RT_DIALOG) != 0) return nullptr;
  if (id == 112) {
    *size = sizeof(DialogTemplate);
    return reinterpret_cast<const BYTE*>(&kDialog);
  }
  if (id == 113) {
    *size = sizeof notATemplate;
    return notATemplate;
  }
  return nullptr;
}

namespace {

// dlopen(nullptr) yields a handle for the running program itself, so the test binary plays the
// module and its exported ComrtModuleResource answers the lookup.
TEST(Dialog, CreatesFromTheModulesDialogResource) {
  void* self = dlopen(nullptr, RTLD_NOW);
  ASSERT_NE(self, nullptr);
  const auto module = static_cast<HINSTANCE>(self);
  seen = {};
  HWND d = CreateDialogParamW(module, MAKEINTRESOURCEW(112), nullptr, Procedure, 5);
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(seen.param, 5);
  EXPECT_NE(GetDlgItem(d, 204), nullptr);
  DestroyWindow(d);
  // Four refusals follow: data of the wrong size, an id the lookup does not know, a name instead
  // of an integer id, and no module at all.
  EXPECT_EQ(CreateDialogParamW(module, MAKEINTRESOURCEW(113), nullptr, Procedure, 0), nullptr);
  EXPECT_EQ(CreateDialogParamW(module, MAKEINTRESOURCEW(999), nullptr, Procedure, 0), nullptr);
  EXPECT_EQ(CreateDialogParamW(module, u"NAMED", nullptr, Procedure, 0), nullptr);
  EXPECT_EQ(CreateDialogParamW(nullptr, MAKEINTRESOURCEW(112), nullptr, Procedure, 0), nullptr);
  dlclose(self);
}

// One control that cannot be created makes the whole creation return null. A null template and a
// null procedure are refused the same way.
TEST(Dialog, UnknownControlClassFailsTheDialog) {
  const DialogItemTemplate bad[] = {{u"SysListView32", nullptr, 1, 0, 0, 0, 0, 10, 10}};
  DialogTemplate t = kDialog;
  t.items = bad;
  t.itemCount = 1;
  EXPECT_EQ(CreateDialogIndirectParamW(nullptr, &t, nullptr, Procedure, 0), nullptr);
  EXPECT_EQ(CreateDialogIndirectParamW(nullptr, nullptr, nullptr, Procedure, 0), nullptr);
  EXPECT_EQ(CreateDialogIndirectParamW(nullptr, &kDialog, nullptr, nullptr, 0), nullptr);
}

TEST(Dialog, TabSkipsDisabledControlsAndUncheckedRadios) {
  HWND d = CreateDialogIndirectParamW(nullptr, &kDialog, nullptr, uitest::Recorder, 0);
  // Clearing the focus first makes each run start from the dialog, so the lists do not depend on
  // where the previous run stopped.
  auto order = [&] {
    std::vector<int> ids;
    SetFocus(nullptr);
    for (int i = 0; i < 6; ++i) {
      Press(d, VK_TAB);
      ids.push_back(GetDlgCtrlID(GetFocus()));
    }
    return ids;
  };
  // With neither radio checked both are stops, which gives five; the sixth Tab wraps around to
  // 201.
  EXPECT_EQ(order(), (std::vector<int>{201, 202, 211, 212, 204, 201}));

  CheckRadioButton(d, 211, 212, 212);
  EnableWindow(GetDlgItem(d, 202), FALSE);
  EXPECT_FALSE(IsWindowEnabled(GetDlgItem(d, 202)));
  // Checking 212 takes 211 out of the order and disabling 202 removes that too. Three stops
  // remain, so six Tabs go round twice.
  EXPECT_EQ(order(), (std::vector<int>{201, 212, 204, 201, 212, 204}));

  ShowWindow(GetDlgItem(d, 204), SW_HIDE);
  EXPECT_EQ(order(), (std::vector<int>{201, 212, 201, 212, 201, 212}));
  DestroyWindow(d);
}

// Writing WS_EX_CLIENTEDGE must return the former value, 0, and store the bit that Procedure adds
// as well.
TEST(Dialog, StyleChangesPassThroughTheProcedure) {
  HWND d = CreateDialogIndirectParamW(nullptr, &kDialog, nullptr, Procedure, 0);
  const LONG_PTR old = SetWindowLongPtrW(d, GWL_EXSTYLE, WS_EX_CLIENTEDGE);
  EXPECT_EQ(old, 0);
  EXPECT_EQ(GetWindowLongPtrW(d, GWL_EXSTYLE), WS_EX_CLIENTEDGE | WS_EX_CONTROLPARENT);

  HWND check = GetDlgItem(d, 202);
  // The disabled state lives in the style word, so setting the bit directly must show in
  // IsWindowEnabled, and EnableWindow must clear it again.
  SetWindowLongPtrW(check, GWL_STYLE, GetWindowLongPtrW(check, GWL_STYLE) | WS_DISABLED);
  EXPECT_FALSE(IsWindowEnabled(check));
  EXPECT_EQ(EnableWindow(check, TRUE), TRUE);  // it was disabled
  EXPECT_EQ(EnableWindow(check, TRUE), FALSE);
  EXPECT_EQ(GetWindowLongPtrW(check, GWL_STYLE) & WS_DISABLED, 0);
  DestroyWindow(d);
}

// Traced for the combo box: y 21 / 8 gives row 2, x 7 / 3 gives column 2, and width 64 / 3 gives
// 21 cells. Its height of 61 units still takes a single row. The disabled edit shows dashes where
// an enabled one has brackets.
TEST(Dialog, LaysItselfOutOnTheCharacterGrid) {
  HWND d = CreateDialogIndirectParamW(nullptr, &kDialog, nullptr, uitest::Recorder, 0);
  for (const char16_t* label : {u"32 bit/pixel", u"24 bit/pixel"}) {
    SendDlgItemMessageW(d, 201, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(label));
  }
  SendDlgItemMessageW(d, 201, CB_SETCURSEL, 1, 0);
  CheckDlgButton(d, 202, BST_CHECKED);
  CheckDlgButton(d, 212, BST_CHECKED);
  SetDlgItemInt(d, 204, 75, FALSE);
  EnableWindow(GetDlgItem(d, 204), FALSE);
  // 87 x 65 dialog units are 29 columns and 8 rows; each control sits at x / 3, y / 8.
  EXPECT_EQ(uitest::ScreenOf(d),
            "  Type:\n"
            "\n"
            "  [24 bit/pixel      v]\n"
            "\n"
            "\n"
            "  [x] RLE\n"
            "  ( ) A      (*) B\n"
            "  -75  -");
  DestroyWindow(d);
}

// The group box's far edges fall on column 33 / 3 = 11 and row 16 / 8 = 2. The check box is 5
// cells wide, yet its label runs on to column 10 and stops at the border. "Quality:" has 3 cells
// and the edit begins right after them, so it is cut to "Qua".
TEST(Dialog, LabelsRunOnOnlyThroughFreeCells) {
  const DialogItemTemplate items[] = {
      {WC_BUTTONW, u"Box", -1, BS_GROUPBOX, 0, 0, 0, 33, 16},
      {WC_BUTTONW, u"Long label", 300, BS_AUTOCHECKBOX | kTab, 0, 3, 8, 15, 8},
      {WC_STATICW, u"Quality:", -1, 0, 0, 0, 24, 9, 8},
      {WC_EDITW, u"7", 301, ES_NUMBER | kTab, 0, 9, 24, 12, 8},
  };
  DialogTemplate t = kDialog;
  t.cx = 36;
  t.cy = 32;
  t.items = items;
  t.itemCount = std::size(items);
  HWND d = CreateDialogIndirectParamW(nullptr, &t, nullptr, uitest::Recorder, 0);
  EXPECT_EQ(uitest::ScreenOf(d),
            "+Box-------+\n"
            "|[ ] Long l|\n"
            "+----------+\n"
            "Qua[7 ]");
  DestroyWindow(d);
}

// 36 units are 12 cells, and the brackets leave 10 for the scale. Positions 0, 5 and 10 land in
// cells 0, 4 and 9, and the thumb covers the middle tick.
TEST(Dialog, TrackbarShowsTicksAndThumb) {
  const DialogItemTemplate items[] = {
      {TRACKBAR_CLASSW, nullptr, 206, TBS_AUTOTICKS | kTab, 0, 0, 0, 36, 15},
  };
  DialogTemplate t = kDialog;
  t.cx = 36;
  t.cy = 8;
  t.items = items;
  t.itemCount = 1;
  HWND d = CreateDialogIndirectParamW(nullptr, &t, nullptr, uitest::Recorder, 0);
  SendDlgItemMessageW(d, 206, TBM_SETRANGE, TRUE, MAKELPARAM(0, 10));
  SendDlgItemMessageW(d, 206, TBM_SETTICFREQ, 5, 0);
  SendDlgItemMessageW(d, 206, TBM_SETPOS, TRUE, 5);
  EXPECT_EQ(uitest::ScreenOf(d), "[+---#----+]");
  // Ticks denser than the cells fill the line; a range of every 32-bit value still draws.
  SendDlgItemMessageW(d, 206, TBM_SETTICFREQ, 1, 0);
  // The span becomes 4294967295, more than a signed 32-bit integer holds, so scaling a position
  // must not be done in that width.
  SendDlgItemMessageW(d, 206, TBM_SETRANGEMIN, TRUE, INT32_MIN);
  SendDlgItemMessageW(d, 206, TBM_SETRANGEMAX, TRUE, INT32_MAX);
  SendDlgItemMessageW(d, 206, TBM_SETPOS, TRUE, INT32_MAX);
  EXPECT_EQ(uitest::ScreenOf(d), "[+++++++++#]");
  DestroyWindow(d);
}

}  // namespace
