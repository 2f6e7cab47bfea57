// libvximgio-webgif as a component server: its class table and class objects, what it
// registers (scripts, categories, proxy/stub, type library) and what unregistering leaves.
#include <gtest/gtest.h>

#include "comrt/bstr.h"
#include "comrt/com_ptr.h"
#include "comrt/rpcproxy.h"
#include "comrt/typelib.h"
#include "tests/server/module_server_checks.h"
#include "tests/server/module_under_test.h"
#include "tests/server/registry_lines.h"
#include "tests/support/test_support.h"
#include "vximgio/vximgio_webgif.h"

namespace {

using comrt::ComPtr;
using vxtest::ClassRow;
using vxtest::Kind;
using vxtest::Lines;

// The table is a function-local static, built on the first call and then shared by the tests that
// pass it on. A row pairs the class id constant with the same id as braced text, so the two forms
// have to be changed together. The property page handles no file type, hence its null description
// and empty extension list.
const std::vector<ClassRow>& WebGifClasses() {
  static const std::vector<ClassRow> rows = {
      {&CLSID_WebpImageImportCreator,
       "WebpImageImportCreator",
       "{EC1FBA72-55BD-4AD1-8143-51BD5CF8BA8B}",
       "VxWebGif.WebpImageImportCreator",
       Kind::Creator,
       "WebP Files",
       {"webp"}},
      {&CLSID_GifImageImportCreator,
       "GifImageImportCreator",
       "{E300299A-AC76-485D-A333-88C16D3F2831}",
       "VxWebGif.GifImageImportCreator",
       Kind::Creator,
       "GIF Files",
       {"gif"}},
      {&CLSID_WebpExport,
       "WebpExport",
       "{9FDD3667-373D-4629-8CEA-5CC37E7E15EC}",
       "VxWebGif.WebpExport",
       Kind::Exporter,
       "WebP Files",
       {"webp"}},
      {&CLSID_WebpProp,
       "WebpProp",
       "{328B6CF6-BA3B-49EC-93D3-12037849A719}",
       "VxWebGif.PropertyPage_Webp",
       Kind::Page,
       nullptr,
       {}},
  };
  return rows;
}

class WebGifServer : public vxtest::ModuleServerTest {};

TEST_F(WebGifServer, ServesItsFourClassesWithTheirInterfaces) {
  vxtest::ExpectServesItsClasses(WebGifClasses());
}

TEST_F(WebGifServer, RegistersItsClassesScriptsAndCategoryMemberships) {
  vxtest::ExpectRegistersItsClasses(WebGifClasses(), "{B21E0DB1-D28A-43CD-BC08-F0ADB5CE348E}",
                                    "{FF0B1BF2-BF9C-4D8B-BDD9-B5E77DFF6E13}");
}

TEST_F(WebGifServer, UnregisteringLeavesTheRootsAndTheTypeLibrary) {
  vxtest::ExpectUnregisteringLeavesTheRoots();
}

TEST_F(WebGifServer, TheTypeLibraryDescribesTheWebpSettingsInterface) {
  ComPtr<ITypeLib> lib;
  vxtest::ExpectTypeLibraryDescribes(IID_IWebpExportCtrl, 6, WebGifClasses(), &lib);
  // A fatal assertion inside the helper returns only from the helper, so the pointer is checked
  // here before it is dereferenced.
  ASSERT_TRUE(lib);
  // The exporter's coclass names the limits interface of vximgioLib after its own two.
  ComPtr<ITypeInfo> exporter;
  ASSERT_EQ(lib->GetTypeInfoOfGuid(CLSID_WebpExport, exporter.Put()), S_OK);
  HREFTYPE ref = 0;
  // Implemented types are numbered from zero, so index 2 is the third entry, the one after the
  // exporter's own two.
  ASSERT_EQ(exporter->GetRefTypeOfImplType(2, &ref), S_OK);
  ComPtr<ITypeInfo> limits;
  ASSERT_EQ(exporter->GetRefTypeInfo(ref, limits.Put()), S_OK);
  TYPEATTR* limitsAttr = nullptr;
  ASSERT_EQ(limits->GetTypeAttr(&limitsAttr), S_OK);
  // A mismatch must not end the test here, because the attributes still have to go back to the
  // type info that handed them out.
  EXPECT_EQ(limitsAttr->guid, IID_IZUZavezExportLimits);
  limits->ReleaseTypeAttr(limitsAttr);
  // Index 3 being absent pins the list at exactly three interfaces.
  EXPECT_EQ(exporter->GetRefTypeOfImplType(3, &ref), TYPE_E_ELEMENTNOTFOUND);
}

}  // namespace
