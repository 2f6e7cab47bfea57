// A registration is one transaction: a reader in another process finds it whole or not at all.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include "tests/server/module_under_test.h"
#include "tests/support/test_support.h"

namespace {

bool KeyExists(const char16_t* path) {
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_CLASSES_ROOT, path, 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
  RegCloseKey(key);
  return true;
}

TEST(WholeRegistration, AReaderSeesAllOrNothing) {
  const auto& module = vxtest::ModuleUnderTest::Get();
  ASSERT_TRUE(module.Loaded()) << dlerror();
  vxtest::TempDir dir;
  // The first key a registration writes and the last one.
  const char16_t* first = u"Interface\\{B8FAD912-576A-4EA6-99A1-E9637571D69A}";
  const char16_t* last =
      u"CLSID\\{3E473B9F-B9F3-4085-947F-FF937B975C25}\\Implemented Categories\\"
      u"{BFB59942-68A7-4459-8092-F66CEB186B38}";
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) _exit(module.registerServer() == S_OK ? 0 : 1);
    // 'first' is read before 'last', so a commit between the two reads can only show as
    // (absent, present); (present, absent) means a half-written registration.
    int halfWritten = 0;
    int polls = 0;
    int status = 0;
    for (;;) {
      const bool a = KeyExists(first);
      const bool b = KeyExists(last);
      if (a && !b) ++halfWritten;
      ++polls;
      if (waitpid(child, &status, WNOHANG) == child) break;
    }
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(halfWritten, 0) << "of " << polls << " polls";
    EXPECT_TRUE(KeyExists(first));
    EXPECT_TRUE(KeyExists(last));
    ASSERT_EQ(module.unregisterServer(), S_OK);
    EXPECT_FALSE(KeyExists(last));
  }
}

}  // namespace
