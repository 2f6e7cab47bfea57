// A host that knows only the published identities registers the built module with the
// registration tool and creates every class through the runtime.
#include <gtest/gtest.h>

#include "comrt/com_ptr.h"
#include "tests/runtime/registrar/registry_dump.h"
#include "tests/server/module_under_test.h"
#include "tests/support/test_support.h"

#ifdef VX_REGSVR_PATH

namespace {

TEST(RegistrationTool, RegistersTheModuleForCreationByIdentifierAndProgId) {
  vxtest::TempDir dir;
  const std::string tool = std::string(VX_REGSVR_PATH) + " '" + VX_MODULE_PATH + "'";
  // The tool has to finish before the loop, because the ProgID lookups below rely on the keys it
  // writes.
  ASSERT_EQ(vxtest::RunCommand(tool), 0);
  const auto& module = vxtest::ModuleUnderTest::Get();
  ASSERT_TRUE(module.Loaded());
  for (const vxtest::ClassRow& row : vxtest::Classes()) {
    SCOPED_TRACE(row.name);
    // Both spellings must resolve: the version-independent ProgID and the one with .1 appended.
    for (const std::string& progId : {std::string(row.progId), std::string(row.progId) + ".1"}) {
      CLSID clsid{};
      // A failed lookup ends the test here, since creating from the zeroed clsid would say nothing
      // about this class.
      ASSERT_EQ(CLSIDFromProgID(vxtest::Wide(progId).c_str(), &clsid), S_OK) << progId;
      comrt::ComPtr<IUnknown> object;
      EXPECT_EQ(
          CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, object.PutVoid()),
          S_OK)
          << progId;
    }
  }
  // Unregistering comes last because the loop needs the keys; afterwards neither name may have an
  // entry left.
  ASSERT_EQ(vxtest::RunCommand(std::string(VX_REGSVR_PATH) + " -u '" + VX_MODULE_PATH + "'"), 0);
  EXPECT_TRUE(vxtest::DumpUnder("VARudozOdorerO").empty());
  EXPECT_TRUE(vxtest::DumpUnder("ZOZizedUdozavO").empty());
}

}  // namespace

#endif
