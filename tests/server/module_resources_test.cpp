#include <gtest/gtest.h>

#include <string>

#include "comrt/com_ptr.h"
#include "comrt/registrar.h"
#include "comrt/resources.h"
#include "comrt/typelib.h"
#include "tests/server/module_under_test.h"
#include "tests/support/test_support.h"

namespace {

HINSTANCE ModuleHandle() {
  return reinterpret_cast<HINSTANCE>(vxtest::ModuleUnderTest::Get().handle);
}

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
    EXPECT_NE(
        script.find(std::string("ForceRemove ") + row->clsidText + " = s '" + name + " Class'"),
        std::string::npos);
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
    EXPECT_EQ(LoadStringW(ModuleHandle(), id, buffer, 64), static_cast<INT>(text.size()));
    EXPECT_EQ(std::u16string(buffer), text);
  }
  char16_t small[4] = {u'x', u'x', u'x', u'x'};
  EXPECT_EQ(LoadStringW(ModuleHandle(), 133, small, 4), 3);
  EXPECT_EQ(std::u16string(small), u"You");
  EXPECT_EQ(LoadStringW(ModuleHandle(), 999, small, 4), 0);
  const BYTE* data = reinterpret_cast<const BYTE*>(0x1);
  DWORD size = 9;
  EXPECT_EQ(ComrtFindResource(nullptr, RT_STRING, 100, &data, &size), E_INVALIDARG);
  EXPECT_EQ(data, nullptr);
  EXPECT_EQ(size, 0u);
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
  EXPECT_EQ(LoadTypeLib(path.c_str(), lib.Put()), TYPE_E_CANTLOADLIBRARY);
  EXPECT_FALSE(lib);
}

}  // namespace
