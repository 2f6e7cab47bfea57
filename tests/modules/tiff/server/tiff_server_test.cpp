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

// The table of the module's three classes (an import creator, an exporter and a property page) is
// what most checks here run on: each row pairs a CLSID with the class name, GUID text, ProgID,
// kind, file type name and extensions. The tests hand it to shared module checks, which compare it
// with the class objects, the registration and the type library. The unregistering test takes no
// table.
const std::vector<ClassRow>& TiffClasses() {
  // The property page handles no file type, so its row carries a null type name and no extensions.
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

// Adds nothing to the shared fixture; googletest takes the suite's name from it.
class TiffServer : public vxtest::ModuleServerTest {};

TEST_F(TiffServer, ServesItsThreeClassesWithTheirInterfaces) {
  vxtest::ExpectServesItsClasses(TiffClasses());
}

TEST_F(TiffServer, RegistersItsClassesScriptsAndCategoryMemberships) {
  vxtest::ExpectRegistersItsClasses(TiffClasses(), "{E7160A3B-D7EC-46E2-88A5-101B07AED506}",
                                    "{E61BD7C3-9841-4B43-A2EC-24490519ACCA}");
}

TEST_F(TiffServer, UnregisteringLeavesTheRootsAndTheTypeLibrary) {
  vxtest::ExpectUnregisteringLeavesTheRoots();
}

TEST_F(TiffServer, TheTypeLibraryDescribesTheTiffSettingsInterface) {
  vxtest::ExpectTypeLibraryDescribes(IID_ITiffExportCtrl, 6, TiffClasses());
}

}  // namespace
