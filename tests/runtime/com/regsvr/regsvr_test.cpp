#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "comrt/registry.h"
#include "tests/support/test_support.h"

namespace {

bool Registered() {
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_CLASSES_ROOT, u"TestServer.Registered", 0, KEY_READ, &key) !=
      ERROR_SUCCESS) {
    return false;
  }
  RegCloseKey(key);
  return true;
}

// Runs the tool with standard error captured in a file of this test's own folder, since
// tests of this program run in parallel.
int Regsvr(const std::string& args, std::string* errors) {
  const std::string err = std::string(getenv("COMRT_REGISTRY")) + ".stderr";
  const int status = vxtest::RunCommand(std::string(REGSVR_PATH) + " " + args + " 2>" + err);
  const std::vector<uint8_t> bytes = vxtest::ReadFileBytes(err);
  errors->assign(bytes.begin(), bytes.end());
  return status;
}

TEST(RegsvrTest, RegistersAndUnregistersThroughTheModule) {
  vxtest::TempDir dir;
  std::string errors;
  EXPECT_EQ(Regsvr(TEST_SERVER_PATH, &errors), 0);
  EXPECT_EQ(errors, "");
  EXPECT_TRUE(Registered());
  EXPECT_EQ(Regsvr(std::string("-u ") + TEST_SERVER_PATH, &errors), 0);
  EXPECT_FALSE(Registered());
}

TEST(RegsvrTest, FailuresGiveOneLineAndNonZeroStatus) {
  vxtest::TempDir dir;
  struct Row {
    std::string args;
    std::string needle;
  } rows[] = {
      {TEST_NO_ENTRY_PATH, "has no DllRegisterServer"},
      {std::string("-u ") + TEST_NO_ENTRY_PATH, "has no DllUnregisterServer"},
      {(dir / "missing.so").string(), "cannot load"},
      {"", "usage"},
      {"-u", "usage"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.args);
    std::string errors;
    EXPECT_NE(Regsvr(row.args, &errors), 0);
    EXPECT_NE(errors.find(row.needle), std::string::npos) << errors;
    EXPECT_EQ(std::count(errors.begin(), errors.end(), '\n'), 1);
  }
  // A failing entry point: the test server refuses while its switch is set.
  std::string errors;
  setenv("TEST_SERVER_REFUSE", "1", 1);
  EXPECT_NE(Regsvr(TEST_SERVER_PATH, &errors), 0);
  unsetenv("TEST_SERVER_REFUSE");
  EXPECT_NE(errors.find("DllRegisterServer in"), std::string::npos) << errors;
  EXPECT_NE(errors.find("failed: 0x80004005"), std::string::npos) << errors;
  EXPECT_FALSE(Registered());
}

}  // namespace
