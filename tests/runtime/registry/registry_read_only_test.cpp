// A registry file that cannot be written (a read-only medium, an immutable file) serves reads
// and refuses every write with ERROR_ACCESS_DENIED.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>
#include <functional>
#include <set>
#include <string>

#include "comrt/registry.h"
#include "tests/runtime/registry/registry_test_util.h"
#include "tests/support/read_only_media.h"
#include "tests/support/test_support.h"

using namespace regtest;

namespace {

namespace fs = std::filesystem;

std::set<std::string> FolderContents(const fs::path& folder) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) {
    names.insert(entry.path().filename().string());
  }
  return names;
}

// What a process finds on a registry it cannot write; 0 when everything is as it should be,
// otherwise the bits of what was not.
int UseUnwritableRegistry() {
  int wrong = 0;
  if (ReadKey(u"Kept\\Leaf") != u"v") wrong |= 1;
  if (WriteKey(u"New", u"x") != ERROR_ACCESS_DENIED) wrong |= 2;
  if (RegDeleteTreeW(HKEY_CLASSES_ROOT, u"Kept") != ERROR_ACCESS_DENIED) wrong |= 4;
  if (ComrtRegistryBeginBatch() != ERROR_ACCESS_DENIED) wrong |= 8;
  {
    comrt::RegistrySnapshot snapshot;
    if (snapshot.Status() != ERROR_SUCCESS || ReadKey(u"Kept\\Leaf") != u"v") wrong |= 16;
  }
  return wrong;
}

int InChild(const std::function<int()>& body) {
  std::fflush(nullptr);
  const pid_t child = fork();
  if (child == 0) _exit(body());
  return WaitExitCode(child);
}

class UnwritableRegistry : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(WriteKey(u"Kept\\Leaf", u"v"), ERROR_SUCCESS);
    ASSERT_EQ(WriteKey(u"Kept", u"k"), ERROR_SUCCESS);
  }
  void TearDown() override {
    EXPECT_EQ(ReadKey(u"Kept\\Leaf"), u"v");
    EXPECT_EQ(ReadKey(u"New"), u"(missing)");
  }
  fs::path File() const { return dir_ / "registry.db"; }

  vxtest::TempDir dir_;
};

TEST_F(UnwritableRegistry, OnAReadOnlyMedium) {
  InChild([] { return 0; });  // forking lets the process's own connection go
  const std::set<std::string> before = FolderContents(dir_.path());
  const int result = vxtest::RunWithReadOnlyFolder(dir_.path(), UseUnwritableRegistry);
  if (result == vxtest::kNoReadOnlyMount) GTEST_SKIP() << vxtest::kNoReadOnlyMountReason;
  EXPECT_EQ(result, 0);
  EXPECT_EQ(FolderContents(dir_.path()), before);
}

// A medium copied while a program still had the file open carries the log beside it; what was
// committed to the log is read too.
TEST_F(UnwritableRegistry, OnAReadOnlyMediumWithTheLogOfAnOpenConnection) {
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(File().c_str(), &db), SQLITE_OK);
  sqlite3_exec(db, "PRAGMA wal_autocheckpoint=0", nullptr, nullptr, nullptr);
  // The key's default value becomes "v2" in the log only: '2' after 'v' in UTF-16.
  ASSERT_EQ(sqlite3_exec(db, "UPDATE reg_values SET data=X'760032000000' WHERE data=X'76000000'",
                         nullptr, nullptr, nullptr),
            SQLITE_OK);
  ASSERT_EQ(sqlite3_changes(db), 1);
  ASSERT_GT(fs::file_size(File().string() + "-wal"), 0u);
  const int result = vxtest::RunWithReadOnlyFolder(dir_.path(), [] {
    return ReadKey(u"Kept\\Leaf") == u"v2" && WriteKey(u"New", u"x") == ERROR_ACCESS_DENIED ? 0 : 1;
  });
  ASSERT_EQ(sqlite3_exec(db, "UPDATE reg_values SET data=X'76000000' WHERE data=X'760032000000'",
                         nullptr, nullptr, nullptr),
            SQLITE_OK);
  sqlite3_close(db);
  if (result == vxtest::kNoReadOnlyMount) GTEST_SKIP() << vxtest::kNoReadOnlyMountReason;
  EXPECT_EQ(result, 0);
}

TEST_F(UnwritableRegistry, InAnImmutableFile) {
  InChild([] { return 0; });  // forking lets the process's own connection go
  vxtest::ImmutableFile immutable(File());
  if (!immutable.Held()) GTEST_SKIP() << vxtest::ImmutableFile::kUnavailable;
  EXPECT_EQ(InChild(UseUnwritableRegistry), 0);
}

}  // namespace
