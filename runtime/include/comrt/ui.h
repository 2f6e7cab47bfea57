// Dialog windows, the controls the settings pages use, the modal property frame and a
// help-call stand-in.
//
// Windows live in one process-wide table and are named by HWND; every call made with a
// handle that is not (or no longer) a window answers the failure value and does nothing.
// Controls behave as the platform's do: which action sends which notification is the
// contract the pages rely on. In the terminal one dialog unit is 2 pixels on both axes and a
// character cell 6 x 16 pixels, so a template lays itself out at x / 3 columns and y / 8
// rows. All of it belongs to the thread that shows the frame.
#pragma once

#include "comrt/ocidl.h"

using LONG_PTR = intptr_t;
using ULONG_PTR = uintptr_t;

// --- Window messages and notifications (platform values) ------------------------------
constexpr UINT WM_ENABLE = 0x000A;
constexpr UINT WM_SETTEXT = 0x000C;
constexpr UINT WM_GETTEXT = 0x000D;
constexpr UINT WM_GETTEXTLENGTH = 0x000E;
constexpr UINT WM_DESTROY = 0x0002;
constexpr UINT WM_MOVE = 0x0003;
constexpr UINT WM_SIZE = 0x0005;
constexpr UINT WM_SETFOCUS = 0x0007;
constexpr UINT WM_KILLFOCUS = 0x0008;
constexpr UINT WM_SHOWWINDOW = 0x0018;
constexpr UINT WM_STYLECHANGING = 0x007C;
constexpr UINT WM_STYLECHANGED = 0x007D;
constexpr UINT WM_KEYDOWN = 0x0100;
constexpr UINT WM_KEYUP = 0x0101;
constexpr UINT WM_CHAR = 0x0102;
constexpr UINT WM_SYSKEYDOWN = 0x0104;
constexpr UINT WM_SYSCHAR = 0x0106;
constexpr UINT WM_INITDIALOG = 0x0110;
constexpr UINT WM_COMMAND = 0x0111;
constexpr UINT WM_HSCROLL = 0x0114;

constexpr UINT BM_GETCHECK = 0x00F0;
constexpr UINT BM_SETCHECK = 0x00F1;
constexpr UINT BM_CLICK = 0x00F5;
constexpr UINT BN_CLICKED = 0;
constexpr WPARAM BST_UNCHECKED = 0;
constexpr WPARAM BST_CHECKED = 1;

constexpr UINT CB_ADDSTRING = 0x0143;
constexpr UINT CB_DELETESTRING = 0x0144;
constexpr UINT CB_GETCOUNT = 0x0146;
constexpr UINT CB_GETCURSEL = 0x0147;
constexpr UINT CB_GETLBTEXT = 0x0148;
constexpr UINT CB_GETLBTEXTLEN = 0x0149;
constexpr UINT CB_INSERTSTRING = 0x014A;
constexpr UINT CB_RESETCONTENT = 0x014B;
constexpr UINT CB_SETCURSEL = 0x014E;
constexpr UINT CB_GETITEMDATA = 0x0150;
constexpr UINT CB_SETITEMDATA = 0x0151;
constexpr LRESULT CB_ERR = -1;
constexpr LRESULT CB_ERRSPACE = -2;
constexpr UINT CBN_SELCHANGE = 1;
constexpr UINT CBN_SETFOCUS = 3;
constexpr UINT CBN_KILLFOCUS = 4;

constexpr UINT EM_SETSEL = 0x00B1;
constexpr UINT EM_LIMITTEXT = 0x00C5;
constexpr UINT EM_GETLIMITTEXT = 0x00D5;
constexpr UINT EN_SETFOCUS = 0x0100;
constexpr UINT EN_KILLFOCUS = 0x0200;
constexpr UINT EN_CHANGE = 0x0300;

constexpr UINT TBM_GETPOS = 0x0400;
constexpr UINT TBM_GETRANGEMIN = 0x0401;
constexpr UINT TBM_GETRANGEMAX = 0x0402;
constexpr UINT TBM_SETPOS = 0x0405;
constexpr UINT TBM_SETRANGE = 0x0406;
constexpr UINT TBM_SETRANGEMIN = 0x0407;
constexpr UINT TBM_SETRANGEMAX = 0x0408;
constexpr UINT TBM_SETTICFREQ = 0x0414;
constexpr UINT TBM_SETPAGESIZE = 0x0415;
constexpr UINT TBM_GETPAGESIZE = 0x0416;
constexpr UINT TBM_SETLINESIZE = 0x0417;
constexpr UINT TBM_GETLINESIZE = 0x0418;
constexpr WORD TB_LINEUP = 0;
constexpr WORD TB_LINEDOWN = 1;
constexpr WORD TB_PAGEUP = 2;
constexpr WORD TB_PAGEDOWN = 3;
constexpr WORD TB_THUMBPOSITION = 4;
constexpr WORD TB_THUMBTRACK = 5;
constexpr WORD TB_TOP = 6;
constexpr WORD TB_BOTTOM = 7;
constexpr WORD TB_ENDTRACK = 8;

// --- Styles --------------------------------------------------------------------------
constexpr DWORD WS_CHILD = 0x40000000;
constexpr DWORD WS_VISIBLE = 0x10000000;
constexpr DWORD WS_DISABLED = 0x08000000;
constexpr DWORD WS_BORDER = 0x00800000;
constexpr DWORD WS_VSCROLL = 0x00200000;
constexpr DWORD WS_GROUP = 0x00020000;
constexpr DWORD WS_TABSTOP = 0x00010000;
constexpr DWORD WS_EX_CLIENTEDGE = 0x00000200;
constexpr DWORD WS_EX_CONTROLPARENT = 0x00010000;
constexpr DWORD WS_EX_STATICEDGE = 0x00020000;
constexpr DWORD DS_SETFONT = 0x40;
constexpr DWORD DS_CONTROL = 0x400;
constexpr DWORD BS_PUSHBUTTON = 0;
constexpr DWORD BS_DEFPUSHBUTTON = 1;
constexpr DWORD BS_CHECKBOX = 2;
constexpr DWORD BS_AUTOCHECKBOX = 3;
constexpr DWORD BS_RADIOBUTTON = 4;
constexpr DWORD BS_GROUPBOX = 7;
constexpr DWORD BS_AUTORADIOBUTTON = 9;
constexpr DWORD BS_TYPEMASK = 0xF;
constexpr DWORD ES_AUTOHSCROLL = 0x80;
constexpr DWORD ES_NUMBER = 0x2000;
constexpr DWORD SS_RIGHT = 0x2;
constexpr DWORD CBS_DROPDOWNLIST = 3;
constexpr DWORD TBS_AUTOTICKS = 0x1;

constexpr int SW_HIDE = 0;
constexpr int SW_SHOWNORMAL = 1;
constexpr int SW_SHOW = 5;

constexpr int GWL_STYLE = -16;
constexpr int GWL_EXSTYLE = -20;
constexpr int GWLP_ID = -12;
constexpr int GWLP_USERDATA = -21;
constexpr int DWLP_MSGRESULT = 0;
constexpr int DWLP_DLGPROC = 8;
constexpr int DWLP_USER = 16;

constexpr int IDOK = 1;
constexpr int IDCANCEL = 2;

// Virtual keys, platform values.
constexpr WORD VK_BACK = 0x08;
constexpr WORD VK_TAB = 0x09;
constexpr WORD VK_RETURN = 0x0D;
constexpr WORD VK_SHIFT = 0x10;
constexpr WORD VK_CONTROL = 0x11;
constexpr WORD VK_MENU = 0x12;
constexpr WORD VK_ESCAPE = 0x1B;
constexpr WORD VK_SPACE = 0x20;
constexpr WORD VK_PRIOR = 0x21;
constexpr WORD VK_NEXT = 0x22;
constexpr WORD VK_END = 0x23;
constexpr WORD VK_HOME = 0x24;
constexpr WORD VK_LEFT = 0x25;
constexpr WORD VK_UP = 0x26;
constexpr WORD VK_RIGHT = 0x27;
constexpr WORD VK_DOWN = 0x28;

constexpr UINT HELP_CONTEXT = 0x1;
constexpr UINT HELP_QUIT = 0x2;
constexpr UINT HELP_CONTEXTPOPUP = 0x8;

constexpr WORD LOWORD(uintptr_t v) { return static_cast<WORD>(v & 0xFFFF); }
constexpr WORD HIWORD(uintptr_t v) { return static_cast<WORD>((v >> 16) & 0xFFFF); }
constexpr WPARAM MAKEWPARAM(WORD low, WORD high) {
  return static_cast<WPARAM>(static_cast<DWORD>(low) | (static_cast<DWORD>(high) << 16));
}
constexpr LPARAM MAKELPARAM(WORD low, WORD high) {
  return static_cast<LPARAM>(static_cast<DWORD>(low) | (static_cast<DWORD>(high) << 16));
}
constexpr LONG MAKELONG(WORD low, WORD high) {
  return static_cast<LONG>(static_cast<DWORD>(low) | (static_cast<DWORD>(high) << 16));
}

// Sent with WM_STYLECHANGING/WM_STYLECHANGED; the procedure may change styleNew.
struct STYLESTRUCT {
  DWORD styleOld;
  DWORD styleNew;
};

using DLGPROC = INT_PTR (*)(HWND, UINT, WPARAM, LPARAM);

// Window classes a dialog template may name (compared without regard to case).
inline constexpr const char16_t* WC_BUTTONW = u"Button";
inline constexpr const char16_t* WC_EDITW = u"Edit";
inline constexpr const char16_t* WC_STATICW = u"Static";
inline constexpr const char16_t* WC_COMBOBOXW = u"ComboBox";
inline constexpr const char16_t* TRACKBAR_CLASSW = u"msctls_trackbar32";

// A dialog resource as a module carries it: positions and sizes in dialog units, controls in
// tab order. id -1 is a control without id.
struct DialogItemTemplate {
  const char16_t* className;
  const char16_t* text;  // may be null
  int id;
  DWORD style;  // WS_CHILD | WS_VISIBLE are implied
  DWORD exStyle;
  short x, y, cx, cy;
};
struct DialogTemplate {
  DWORD style;
  DWORD exStyle;
  const char16_t* caption;  // may be null
  short x, y, cx, cy;
  const char16_t* fontName;
  WORD pointSize;
  const DialogItemTemplate* items;
  UINT itemCount;
};

// Integer resource names, as the platform passes them.
inline LPCWSTR MAKEINTRESOURCEW(WORD id) {
  return reinterpret_cast<LPCWSTR>(static_cast<uintptr_t>(id));
}
inline bool IS_INTRESOURCE(LPCWSTR name) { return (reinterpret_cast<uintptr_t>(name) >> 16) == 0; }

// --- Window calls ---------------------------------------------------------------------
// Creates the dialog and its controls, sends WM_INITDIALOG (wParam: the first tab stop,
// lParam: initParam) to dialogProc, then shows it when the template has WS_VISIBLE.
// Null without a template or procedure, or when a control class is unknown.
COMRT_API HWND CreateDialogIndirectParamW(HINSTANCE instance, const DialogTemplate* dialogTemplate,
                                          HWND parent, DLGPROC dialogProc, LPARAM initParam);
// The same for the module's dialog resource MAKEINTRESOURCEW(id): resource type RT_DIALOG
// (comrt/resources.h) whose bytes are one DialogTemplate.
COMRT_API HWND CreateDialogParamW(HINSTANCE instance, LPCWSTR templateName, HWND parent,
                                  DLGPROC dialogProc, LPARAM initParam);
COMRT_API BOOL DestroyWindow(HWND hwnd);
COMRT_API BOOL IsWindow(HWND hwnd);
COMRT_API HWND GetParent(HWND hwnd);
COMRT_API LRESULT SendMessageW(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
COMRT_API LRESULT SendDlgItemMessageW(HWND dialog, int id, UINT msg, WPARAM wParam, LPARAM lParam);
COMRT_API HWND GetDlgItem(HWND dialog, int id);
COMRT_API int GetDlgCtrlID(HWND hwnd);
COMRT_API BOOL ShowWindow(HWND hwnd, int cmdShow);
COMRT_API BOOL IsWindowVisible(HWND hwnd);
COMRT_API BOOL MoveWindow(HWND hwnd, int x, int y, int width, int height, BOOL repaint);
COMRT_API BOOL GetWindowRect(HWND hwnd, LPRECT rect);
COMRT_API BOOL EnableWindow(HWND hwnd, BOOL enable);
COMRT_API BOOL IsWindowEnabled(HWND hwnd);
COMRT_API HWND SetFocus(HWND hwnd);
COMRT_API HWND GetFocus();
// Keyboard messages for hwnd's dialog (or a dialog it is a control parent of): Tab
// navigation, arrows, Space, typing. TRUE when the message was the dialog's.
COMRT_API BOOL IsDialogMessageW(HWND dialog, LPMSG msg);
COMRT_API BOOL SetWindowTextW(HWND hwnd, LPCWSTR text);
COMRT_API int GetWindowTextW(HWND hwnd, LPWSTR buffer, int maxCount);
COMRT_API int GetWindowTextLengthW(HWND hwnd);
COMRT_API BOOL SetDlgItemTextW(HWND dialog, int id, LPCWSTR text);
COMRT_API UINT GetDlgItemTextW(HWND dialog, int id, LPWSTR buffer, int maxCount);
COMRT_API BOOL SetDlgItemInt(HWND dialog, int id, UINT value, BOOL isSigned);
COMRT_API UINT GetDlgItemInt(HWND dialog, int id, BOOL* translated, BOOL isSigned);
COMRT_API BOOL CheckDlgButton(HWND dialog, int id, UINT check);
COMRT_API UINT IsDlgButtonChecked(HWND dialog, int id);
COMRT_API BOOL CheckRadioButton(HWND dialog, int firstId, int lastId, int checkId);
// GWL_STYLE and GWL_EXSTYLE changes send WM_STYLECHANGING then WM_STYLECHANGED.
COMRT_API LONG_PTR GetWindowLongPtrW(HWND hwnd, int index);
COMRT_API LONG_PTR SetWindowLongPtrW(HWND hwnd, int index, LONG_PTR value);
COMRT_API BOOL MapDialogRect(HWND dialog, LPRECT rect);
// Low word: horizontal, high word: vertical base unit in pixels.
COMRT_API LONG GetDialogBaseUnits();
// Pressed state of VK_SHIFT, VK_CONTROL or VK_MENU during the key being handled (high bit).
COMRT_API SHORT GetKeyState(int virtualKey);

// There is no help viewer; the call is accepted and recorded.
COMRT_API BOOL WinHelpW(HWND hwnd, LPCWSTR helpFile, UINT command, ULONG_PTR data);

// The modal frame: one tab per page in list order, OK, Cancel and Apply. Answers S_OK when
// the user closed it, a failure code (showing nothing) without a usable terminal.
// Enter (OK), Escape (Cancel), Ctrl-Page Up/Down and Alt with a marked letter are the frame's;
// any other key reaches the focused control as the platform's messages (WM_KEYDOWN, WM_CHAR
// for a character, WM_KEYUP), offered first to the active page's TranslateAccelerator and
// then to IsDialogMessageW of the frame. A page left with unapplied changes is hidden until
// OK or Apply has applied it; a clean page is deactivated when another tab is chosen.
COMRT_API HRESULT OleCreatePropertyFrame(HWND owner, UINT x, UINT y, LPCOLESTR caption,
                                         ULONG cObjects, IUnknown** objects, ULONG cPages,
                                         CLSID* pages, LCID lcid, DWORD reserved, void* reserved2);
