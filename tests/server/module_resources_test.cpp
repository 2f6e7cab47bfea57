/*
 * Reads the resources built into the module, namely registry scripts, strings, dialog templates
 * and dialog initialisation data, and compares them with literal tables keyed by resource id.
 * Lookups of raw data go through ComrtFindResource, which hands back a pointer and a size that the
 * tests read in place and do not free. The last test covers ids and modules that have nothing to
 * find.
 */
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "comrt/com_ptr.h"
#include "comrt/registrar.h"
#include "comrt/resources.h"
#include "comrt/typelib.h"
#include "comrt/ui.h"
#include "tests/server/module_under_test.h"
#include "tests/support/test_support.h"

namespace {

HINSTANCE ModuleHandle() {
  return reinterpret_cast<HINSTANCE>(vxtest::ModuleUnderTest::Get().handle);
}

// Copies size bytes, zeros included. A failed lookup gives an empty string, which is how the
// absence of script 105 is checked.
std::string Resource(const char* type, UINT id) {
  const BYTE* data = nullptr;
  DWORD size = 0;
  if (ComrtFindResource(ModuleHandle(), type, id, &data, &size) != S_OK) return {};
  return std::string(reinterpret_cast<const char*>(data), size);
}

TEST(ModuleResources, EachScriptIdHoldsItsClass) {
  ASSERT_NE(ModuleHandle(), nullptr);
  const std::pair<UINT, const char*> ids[] = {
      {101, "TargaImageImportCreator"},
      {102, "BitmapImageImportCreator"},
      {103, "JpegImageImportCreator"},
      {104, "ImageImportQuery"},
      {106, "PngImageImportCreator"},
      {107, "TargaExport"},
      {111, "TargaProp"},
      {115, "ImageExportQuery"},
      {118, "BitmapExport"},
      {122, "BitmapProp"},
      {124, "JpegExport"},
      {128, "JpegProp"},
      {130, "PngExport"},
      {134, "PngProp"},
  };
  for (const auto& [id, name] : ids) {
    SCOPED_TRACE(name);
    const vxtest::ClassRow* row = nullptr;
    for (const auto& r : vxtest::Classes()) {
      if (std::string(r.name) == name) row = &r;
    }
    ASSERT_NE(row, nullptr);
    const std::string script = Resource(RT_REGISTRY, id);
    // For id 111 the script must hold "ForceRemove ", the class id as clsidText spells it, and " =
    // s 'TargaProp Class'". The search is exact, so case and spacing count.
    EXPECT_NE(
        script.find(std::string("ForceRemove ") + row->clsidText + " = s '" + name + " Class'"),
        std::string::npos);
    // The path is still a placeholder in the resource; registration fills it in.
    EXPECT_NE(script.find("InprocServer32 = s '%MODULE%'"), std::string::npos);
  }
  EXPECT_EQ(Resource(RT_REGISTRY, 105), "");
  EXPECT_EQ(Resource(RT_TYPELIB, 1).rfind("# ", 0), 0u);
}

TEST(ModuleResources, StringTable) {
  ASSERT_NE(ModuleHandle(), nullptr);
  const std::pair<UINT, std::u16string> strings[] = {
      {100, u"vximgio"}, {108, u"&Targa"},      {119, u"&Bitmap"},         {125, u"&Jpeg"},
      {131, u"&Png"},    {109, u"vximgio.hlp"}, {133, u"Your Help String"}};
  for (const auto& [id, text] : strings) {
    SCOPED_TRACE(id);
    char16_t buffer[64];
    // The count leaves out the terminating zero: "vximgio" gives 7.
    EXPECT_EQ(LoadStringW(ModuleHandle(), id, buffer, 64), static_cast<INT>(text.size()));
    EXPECT_EQ(std::u16string(buffer), text);
  }
  char16_t small[4] = {u'x', u'x', u'x', u'x'};
  // Room for four units holds three characters and the zero, so "Your Help String" is cut to
  // "You"; the x filling would show a missing terminator.
  EXPECT_EQ(LoadStringW(ModuleHandle(), 133, small, 4), 3);
  EXPECT_EQ(std::u16string(small), u"You");
  EXPECT_EQ(LoadStringW(ModuleHandle(), 999, small, 4), 0);
  // Non-null and non-zero to begin with, so the checks prove that a failing call clears both.
  const BYTE* data = reinterpret_cast<const BYTE*>(0x1);
  DWORD size = 9;
  EXPECT_EQ(ComrtFindResource(nullptr, RT_STRING, 100, &data, &size), E_INVALIDARG);
  EXPECT_EQ(data, nullptr);
  EXPECT_EQ(size, 0u);
}

// The dialogs' control ids, in tab order, as hosts and the pages' templates know them; static
// controls have -1.
TEST(ModuleResources, DialogTemplatesCarryTheirControlIds) {
  ASSERT_NE(ModuleHandle(), nullptr);
  const std::pair<UINT, std::vector<int>> dialogs[] = {
      {112, {201, -1, 202}},
      {123, {201, -1}},
      {129, {204, 203, -1, -1, -1, 207, 208, 209, 210, -1, 211, 212, 213, 214, 215, -1}},
      {135, {206, -1, -1, -1, 205, -1, 216, -1, 217}},
  };
  for (const auto& [id, controls] : dialogs) {
    SCOPED_TRACE(id);
    const BYTE* data = nullptr;
    DWORD size = 0;
    ASSERT_EQ(ComrtFindResource(ModuleHandle(), RT_DIALOG, id, &data, &size), S_OK);
    ASSERT_EQ(size, sizeof(DialogTemplate));
    const auto* dialog = reinterpret_cast<const DialogTemplate*>(data);
    std::vector<int> ids;
    for (UINT i = 0; i < dialog->itemCount; ++i) ids.push_back(dialog->items[i].id);
    EXPECT_EQ(ids, controls);
  }
}

// One item of a dialog's initialisation data.
struct DialogInitItem {
  int control;
  UINT message;
  std::string text;
  bool operator==(const DialogInitItem&) const = default;
  // GoogleTest prints mismatched items with this; std::dec undoes std::hex so that the next
  // control id is not printed in hexadecimal.
  friend std::ostream& operator<<(std::ostream& out, const DialogInitItem& i) {
    return out << i.control << " 0x" << std::hex << i.message << std::dec << " \"" << i.text << '"';
  }
};

// The items of the data, or none when it is malformed.
std::vector<DialogInitItem> ParseDialogInit(const BYTE* p, DWORD size) {
  std::vector<DialogInitItem> items;
  const BYTE* end = p + size;
  // Each record is a 16-bit control, a 16-bit message and a 32-bit length, low byte first, then
  // the text with its zero. "32 bit/pixel" has length 13 and takes 21 bytes in all. A control of 0
  // ends the list.
  while (end - p >= 2 && (p[0] | p[1]) != 0) {
    if (end - p < 8) return std::vector<DialogInitItem>{};
    const int control = p[0] | (p[1] << 8);
    const UINT message = p[2] | (p[3] << 8);
    // The top byte is widened before the shift; as an int, a byte of 0x80 or more would reach the
    // sign bit.
    const size_t length = p[4] | (p[5] << 8) | (p[6] << 16) | (static_cast<size_t>(p[7]) << 24);
    p += 8;
    // Length 0 is ruled out first because p[length - 1] would then lie outside the text, and the
    // remaining size is checked before that byte is read.
    if (length == 0 || static_cast<size_t>(end - p) < length || p[length - 1] != 0)
      return std::vector<DialogInitItem>{};
    items.push_back({control, message, std::string(reinterpret_cast<const char*>(p), length - 1)});
    p += length;
  }
  // Trailing data after the end mark, or a missing mark, fails here.
  EXPECT_EQ(end - p, 2) << "the data ends with a 16-bit zero";
  return items;
}

// The dialog-initialisation data of the bit-depth combo box 201: two labels in dialog 112,
// three in dialog 123, each added with CB_ADDSTRING; no other dialog has any.
TEST(ModuleResources, DialogInitDataFillsComboBox201OfDialogs112And123) {
  ASSERT_NE(ModuleHandle(), nullptr);
  const std::pair<UINT, std::vector<DialogInitItem>> dialogs[] = {
      {112, {{201, CB_ADDSTRING, "32 bit/pixel"}, {201, CB_ADDSTRING, "24 bit/pixel"}}},
      {123,
       {{201, CB_ADDSTRING, "32 bit/pixel"},
        {201, CB_ADDSTRING, "24 bit/pixel"},
        {201, CB_ADDSTRING, "16 bit/pixel"}}},
  };
  for (const auto& [id, expected] : dialogs) {
    SCOPED_TRACE(id);
    const BYTE* data = nullptr;
    DWORD size = 0;
    ASSERT_EQ(ComrtFindResource(ModuleHandle(), RT_DLGINIT, id, &data, &size), S_OK);
    EXPECT_EQ(ParseDialogInit(data, size), expected);
  }
  for (UINT id : {129u, 135u, 1u}) {
    SCOPED_TRACE(id);
    const BYTE* data = nullptr;
    DWORD size = 0;
    EXPECT_EQ(ComrtFindResource(ModuleHandle(), RT_DLGINIT, id, &data, &size),
              TYPE_E_ELEMENTNOTFOUND);
  }
}

}  // namespace

namespace {

TEST(ModuleResources, MissingResourcesFailCleanly) {
  ASSERT_NE(ModuleHandle(), nullptr);
  const COMRT_REPLACEMENT vars[] = {{"MODULE", "/nowhere"}};
  EXPECT_EQ(ComrtUpdateRegistryFromResource(ModuleHandle(), 105, TRUE, vars, 1),
            TYPE_E_ELEMENTNOTFOUND);
  // The runtime itself is a module without resources.
  char* runtime = ComrtModulePathOf(reinterpret_cast<const void*>(&CoTaskMemAlloc));
  ASSERT_NE(runtime, nullptr);
  const std::u16string path = vxtest::Wide(std::string(runtime));
  CoTaskMemFree(runtime);
  comrt::ComPtr<ITypeLib> lib;
  // A module that exists but carries no type library gives this error and leaves lib empty.
  EXPECT_EQ(LoadTypeLib(path.c_str(), lib.Put()), TYPE_E_CANTLOADLIBRARY);
  EXPECT_FALSE(lib);
}

}  // namespace
