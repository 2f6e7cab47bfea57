// libvximgio-tiff as a component server: its class table and class objects, what it registers
// (scripts, categories, proxy/stub, type library) and what unregistering leaves.
#include <gtest/gtest.h>

#include "comrt/bstr.h"
#include "comrt/com_ptr.h"
#include "comrt/rpcproxy.h"
#include "comrt/typelib.h"
#include "tests/server/module_server_checks.h"
#include "tests/server/module_under_test.h"
#include "tests/server/registry_lines.h"
#include "tests/support/test_support.h"
#include "vximgio/vximgio_tiff.h"

namespace {

using comrt::ComPtr;
using vxtest::ClassRow;
using vxtest::Kind;
using vxtest::Lines;

const std::vector<ClassRow>& TiffClasses() {
  static const std::vector<ClassRow> rows = {
      {&CLSID_TiffImageImportCreator,
       "TiffImageImportCreator",
       "{F8B4B5FB-5767-481C-A80A-2CCB6BA3E6F2}",
       "VxTiff.TiffImageImportCreator",
       Kind::Creator,
       "TIFF Files",
       {"tif", "tiff"}},
      {&CLSID_TiffExport,
       "TiffExport",
       "{E1D249D0-8035-45A9-AD89-59CB95C3DF56}",
       "VxTiff.TiffExport",
       Kind::Exporter,
       "TIFF Files",
       {"tif", "tiff"}},
      {&CLSID_TiffProp,
       "TiffProp",
       "{AD7A78AE-9E9A-4240-A5F2-8B248100FE37}",
       "VxTiff.PropertyPage_Tiff",
       Kind::Page,
       nullptr,
       {}},
  };
  return rows;
}

class TiffServer : public vxtest::ModuleServerTest {};

TEST_F(TiffServer, ServesItsThreeClassesWithTheirInterfaces) {
  vxtest::ExpectServesItsClasses(TiffClasses());
}

TEST_F(TiffServer, RegistersItsClassesScriptsAndCategoryMemberships) {
  ASSERT_EQ(Module().registerServer(), S_OK);
  const std::string path = vxtest::RealPath(VX_MODULE_PATH);
  for (const ClassRow& row : TiffClasses()) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(vxtest::ActualClassKeys(row),
              vxtest::ExpectedClassKeys(row, path, "{E7160A3B-D7EC-46E2-88A5-101B07AED506}"));
  }
  EXPECT_EQ(vxtest::Members(CATID_ImageImport, TiffClasses()),
            (std::set<std::string>{"TiffImageImportCreator"}));
  EXPECT_EQ(vxtest::Members(CATID_ImageExport, TiffClasses()),
            (std::set<std::string>{"TiffExport"}));
  // The categories carry libvximgio's descriptions, whichever module wrote them last.
  EXPECT_EQ(vxtest::DumpUnder("Component Categories\\{FF311C8B-4A74-4FB0-BCF6-9D8693AFAC98} :"),
            Lines{"Component Categories\\{FF311C8B-4A74-4FB0-BCF6-9D8693AFAC98} : 800 = sz:ZUZavez "
                  "Import Component Category"});
  const std::string ps = "Interface\\{E61BD7C3-9841-4B43-A2EC-24490519ACCA}\\ProxyStubClsid32";
  EXPECT_EQ(vxtest::DumpUnder(ps),
            (Lines{ps, ps + " : @ = sz:{E61BD7C3-9841-4B43-A2EC-24490519ACCA}"}));
  const std::string tl = "TypeLib\\{E7160A3B-D7EC-46E2-88A5-101B07AED506}\\1.0\\0\\win64";
  EXPECT_EQ(vxtest::DumpUnder(tl), (Lines{tl, tl + " : @ = sz:" + path}));
  // Registering twice leaves one copy of everything.
  const auto once = vxtest::DumpRegistry();
  ASSERT_EQ(Module().registerServer(), S_OK);
  EXPECT_EQ(vxtest::DumpRegistry(), once);
}

TEST_F(TiffServer, UnregisteringLeavesTheRootsAndTheTypeLibrary) {
  EXPECT_EQ(Module().unregisterServer(), S_OK);  // nothing registered yet
  ASSERT_EQ(Module().registerServer(), S_OK);
  ASSERT_EQ(Module().unregisterServer(), S_OK);
  Lines left;
  for (const std::string& line : vxtest::DumpRegistry()) {
    if (line.rfind("TypeLib", 0) != 0) left.push_back(line);
  }
  EXPECT_EQ(left, (Lines{"CLSID", "Component Categories", "Interface"}));
}

TEST_F(TiffServer, TheTypeLibraryDescribesTheTiffSettingsInterface) {
  ComPtr<ITypeLib> lib;
  ASSERT_EQ(LoadTypeLib(vxtest::Wide(vxtest::RealPath(VX_MODULE_PATH)).c_str(), lib.Put()), S_OK);
  ComPtr<ITypeInfo> info;
  ASSERT_EQ(lib->GetTypeInfoOfGuid(IID_ITiffExportCtrl, info.Put()), S_OK);
  TYPEATTR* attr = nullptr;
  ASSERT_EQ(info->GetTypeAttr(&attr), S_OK);
  EXPECT_EQ(attr->cFuncs, 6);
  EXPECT_EQ(attr->typekind, TKIND_INTERFACE);
  info->ReleaseTypeAttr(attr);
  for (const CLSID* clsid : {&CLSID_TiffImageImportCreator, &CLSID_TiffExport, &CLSID_TiffProp}) {
    ComPtr<ITypeInfo> coclass;
    EXPECT_EQ(lib->GetTypeInfoOfGuid(*clsid, coclass.Put()), S_OK);
  }
}

}  // namespace
