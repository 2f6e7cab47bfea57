/*
 * Holds the four settings pages' dialogs as constant tables and finds them by resource id.
 * FindPageDialog returns a template that points at one of the item arrays, and FindPageDialogInit
 * returns bytes built once from the bit-depth labels. Both hand out pointers into static storage,
 * so the caller frees nothing.
 */
#include "pages/page_dialogs.h"

#include <vector>

#include "core/byte_order.h"
#include "pages/bit_depth_choices.h"

namespace vx {

namespace {

// There is no WS_VISIBLE here, so a dialog made from these templates starts hidden until it is
// shown.
constexpr DWORD kPageStyle = WS_CHILD | DS_SETFONT;
constexpr const char16_t* kFont = u"MS Sans Serif";
constexpr DWORD kList = CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP;
constexpr DWORD kCheck = BS_AUTOCHECKBOX | WS_TABSTOP;
constexpr DWORD kRadio = BS_AUTORADIOBUTTON | WS_TABSTOP;
// ES_NUMBER filters typing only; pasted text can still hold other characters, so code that reads
// the box must allow for them.
constexpr DWORD kNumber = ES_NUMBER | ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP;
constexpr DWORD kSlider = TBS_AUTOTICKS | WS_TABSTOP;

// A drop-down list's height includes its opened part: the 61 units from y 21 reach 82, past the
// check box at 41, but only while the list is open.
const DialogItemTemplate kTargaItems[] = {
    {WC_COMBOBOXW, nullptr, IDC_BIT_DEPTH, kList, 0, 7, 21, 64, 61},
    {WC_STATICW, u"Type:", -1, 0, 0, 7, 7, 26, 11},
    {WC_BUTTONW, u"RLE", IDC_RLE, kCheck, 0, 7, 41, 61, 9},
};

const DialogItemTemplate kBitmapItems[] = {
    {WC_COMBOBOXW, nullptr, IDC_BIT_DEPTH, kList, 0, 7, 21, 64, 61},
    {WC_STATICW, u"Type:", -1, 0, 0, 7, 7, 26, 11},
};

// Item order is also the tab order and sets the groups. WS_GROUP on the first radio button starts
// a group that ends at the next WS_GROUP, on Smoothing, so just the three DCT buttons exclude one
// another.
const DialogItemTemplate kJpegItems[] = {
    {WC_EDITW, nullptr, IDC_QUALITY, kNumber, 0, 34, 9, 20, 12},
    {TRACKBAR_CLASSW, u"Slider1", IDC_QUALITY_SLIDER, kSlider, WS_EX_CLIENTEDGE, 68, 8, 146, 15},
    {WC_STATICW, u"Quality:", -1, 0, 0, 8, 11, 25, 9},
    {WC_STATICW, u"%", -1, 0, 0, 58, 11, 9, 9},
    {WC_BUTTONW, u"Picture", -1, BS_GROUPBOX, 0, 8, 27, 101, 59},
    {WC_BUTTONW, u"Baseline", IDC_BASELINE, kCheck | WS_GROUP, 0, 15, 38, 53, 10},
    {WC_BUTTONW, u"Progressive", IDC_PROGRESSIVE, kCheck, 0, 15, 48, 53, 12},
    {WC_BUTTONW, u"Optimized", IDC_OPTIMIZED, kCheck, 0, 15, 60, 53, 11},
    {WC_BUTTONW, u"Grayscale", IDC_GRAYSCALE, kCheck, 0, 15, 71, 53, 12},
    {WC_BUTTONW, u"DCT Method", -1, BS_GROUPBOX, 0, 113, 27, 101, 46},
    {WC_BUTTONW, u"Accurate integer", IDC_DCT_ISLOW, kRadio | WS_GROUP, 0, 120, 36, 66, 11},
    {WC_BUTTONW, u"Fast integer", IDC_DCT_IFAST, kRadio, 0, 120, 47, 53, 12},
    {WC_BUTTONW, u"Accurate float", IDC_DCT_FLOAT, kRadio, 0, 120, 59, 63, 10},
    {WC_BUTTONW, u"Smoothing", IDC_SMOOTHING, kCheck | WS_GROUP, 0, 113, 76, 53, 10},
    {WC_EDITW, nullptr, IDC_SMOOTHING_FACTOR, kNumber, 0, 173, 75, 20, 11},
    {WC_STATICW, u"%", -1, 0, 0, 198, 77, 8, 9},
};

const DialogItemTemplate kPngItems[] = {
    {TRACKBAR_CLASSW, u"Slider1", IDC_COMPRESSION, kSlider, WS_EX_CLIENTEDGE, 8, 20, 208, 15},
    {WC_STATICW, u"Compression:", -1, 0, 0, 8, 8, 44, 8},
    {WC_STATICW, u"Best", -1, SS_RIGHT, 0, 196, 39, 20, 8},
    {WC_STATICW, u"Worst", -1, 0, 0, 8, 39, 22, 9},
    {WC_BUTTONW, u"Interlaced", IDC_INTERLACED, kCheck, 0, 8, 51, 50, 12},
    // Below the controls of old, so that each keeps its place.
    {WC_STATICW, u"Color type:", -1, 0, 0, 8, 66, 48, 8},
    {WC_COMBOBOXW, nullptr, IDC_COLOR_TYPE, kList, 0, 8, 76, 76, 61},
    {WC_STATICW, u"Row filter:", -1, 0, 0, 96, 66, 48, 8},
    {WC_COMBOBOXW, nullptr, IDC_ROW_FILTER, kList, 0, 96, 76, 76, 61},
};

// N comes from the array, so the item count follows the table. The template keeps the array's
// address, so the items must outlive it.
template <size_t N>
constexpr DialogTemplate PageTemplate(const DialogItemTemplate (&items)[N], short cx, short cy) {
  return DialogTemplate{kPageStyle, 0, nullptr, 0, 0, cx, cy, kFont, 8, items, N};
}

struct PageDialog {
  UINT id;
  DialogTemplate dialog;
};

const PageDialog kDialogs[] = {
    {IDD_TARGAPROP, PageTemplate(kTargaItems, 87, 65)},
    {IDD_BITMAPPROP, PageTemplate(kBitmapItems, 86, 53)},
    {IDD_JPEGPROP, PageTemplate(kJpegItems, 222, 94)},
    {IDD_PNGPROP, PageTemplate(kPngItems, 224, 90)},
};

// One item per label: CB_ADDSTRING to the bit-depth list with the label's 8-bit text.
std::vector<BYTE> BitDepthListInit(ULONG labels) {
  // Each record takes 8 header bytes plus the text and its zero, without padding: a five-character
  // label stores length 6 and takes 14 bytes. The caller keeps labels within the table's four
  // rows.
  std::vector<BYTE> data;
  for (ULONG i = 0; i < labels; ++i) {
    std::vector<BYTE> text;
    for (const char16_t* c = BitDepthChoices[i].label; *c != 0; ++c) {
      // Keeps the low byte alone, which is enough for labels whose characters are below 256.
      text.push_back(static_cast<BYTE>(*c));
    }
    text.push_back(0);
    BYTE head[8];
    StoreLe16(head, IDC_BIT_DEPTH);
    StoreLe16(head + 2, CB_ADDSTRING);
    StoreLe32(head + 4, static_cast<uint32_t>(text.size()));
    data.insert(data.end(), head, head + sizeof head);
    data.insert(data.end(), text.begin(), text.end());
  }
  // A zero where the next control id would stand ends the list.
  data.insert(data.end(), {0, 0});
  return data;
}

}  // namespace

const DialogTemplate* FindPageDialog(UINT id) {
  for (const PageDialog& entry : kDialogs) {
    if (entry.id == id) return &entry.dialog;
  }
  return nullptr;
}

const BYTE* FindPageDialogInit(UINT id, DWORD* size) {
  // The first call builds both lists, whichever id it asks for; later calls return the same bytes.
  static const std::vector<BYTE> targa = BitDepthListInit(2);
  static const std::vector<BYTE> bitmap = BitDepthListInit(3);
  const std::vector<BYTE>* data = id == IDD_TARGAPROP    ? &targa
                                  : id == IDD_BITMAPPROP ? &bitmap
                                                         : nullptr;
  // *size is left untouched here, so test the pointer before using the count.
  if (data == nullptr) return nullptr;
  *size = static_cast<DWORD>(data->size());
  return data->data();
}

}  // namespace vx
