// What other processes see while a process rewrites keys: keys they hold open stay valid when a
// batch deletes and rewrites their tree, and a read snapshot reads one state of the registry.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>

#include "comrt/registry.h"
#include "tests/runtime/registry/registry_test_util.h"
#include "tests/support/test_support.h"

using namespace regtest;

namespace {

class RegistryRewriteTest : public ::testing::Test {
 protected:
  vxtest::TempDir dir_;
};

// A key of another process, opened before the rewrite, read after it: 'v' or 'w' for the value
// it reads, 'd' when it reports the key deleted.
TEST_F(RegistryRewriteTest, ABatchThatRewritesATreeKeepsOtherProcessesKeysValid) {
  struct Row {
    const char* how;
    void (*rewrite)();
    unsigned char seen;
  };
  const Row rows[] = {
      {"the same tree again in one batch",
       [] {
         comrt::RegistryBatch batch;
         ASSERT_EQ(RegDeleteTreeW(HKEY_CLASSES_ROOT, u"Tree"), ERROR_SUCCESS);
         ASSERT_EQ(WriteKey(u"Tree\\Leaf", u"v"), ERROR_SUCCESS);
         ASSERT_EQ(batch.Commit(), ERROR_SUCCESS);
       },
       'v'},
      {"a changed tree in one batch",
       [] {
         comrt::RegistryBatch batch;
         ASSERT_EQ(RegDeleteTreeW(HKEY_CLASSES_ROOT, u"Tree"), ERROR_SUCCESS);
         ASSERT_EQ(WriteKey(u"Tree\\Leaf", u"w"), ERROR_SUCCESS);
         ASSERT_EQ(batch.Commit(), ERROR_SUCCESS);
       },
       'w'},
      // As on the platform: a key deleted for good is gone for its handles, even when a later
      // transaction makes one of the same name.
      {"deleted, then made again by a later batch",
       [] {
         ASSERT_EQ(RegDeleteTreeW(HKEY_CLASSES_ROOT, u"Tree"), ERROR_SUCCESS);
         ASSERT_EQ(WriteKey(u"Tree\\Leaf", u"v"), ERROR_SUCCESS);
       },
       'd'},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.how);
    RegDeleteTreeW(HKEY_CLASSES_ROOT, u"Tree");
    ASSERT_EQ(WriteKey(u"Tree\\Leaf", u"v"), ERROR_SUCCESS);
    HKEY held = nullptr;
    Observer other([&held]() -> unsigned char {
      if (held == nullptr) {
        return OpenKey(HKEY_CLASSES_ROOT, u"Tree\\Leaf", &held) == ERROR_SUCCESS ? 'o' : 'x';
      }
      LONG rc = 0;
      const std::u16string text = GetString(held, nullptr, &rc);
      if (rc == ERROR_KEY_DELETED) return 'd';
      if (rc != ERROR_SUCCESS) return 'e';
      return text == u"v" ? 'v' : text == u"w" ? 'w' : '?';
    });
    ASSERT_EQ(other.Ask(), 'o');
    ASSERT_EQ(other.Ask(), 'v');
    row.rewrite();
    EXPECT_EQ(other.Ask(), row.seen);
  }
}

class RegistrySnapshotTest : public RegistryRewriteTest {
 protected:
  void SetUp() override { ASSERT_EQ(WriteKey(u"Value", u"old"), ERROR_SUCCESS); }
};

TEST_F(RegistrySnapshotTest, ReadsOneStateWhateverAnotherProcessCommits) {
  int asked = 0;
  // 'o' or 'n' for the value read, then 'k' or '-' for whether the added key is there.
  Observer other([&asked]() -> unsigned char {
    ++asked;
    if (asked == 1 && ComrtRegistryBeginSnapshot() != ERROR_SUCCESS) return 'x';
    if (asked == 4 && ComrtRegistryEndSnapshot() != ERROR_SUCCESS) return 'x';
    if (asked % 2 == 0) return ReadKey(u"Added") == u"(missing)" ? '-' : 'k';
    const std::u16string value = ReadKey(u"Value");
    return value == u"old" ? 'o' : value == u"new" ? 'n' : '?';
  });
  EXPECT_EQ(other.Ask(), 'o');
  ASSERT_EQ(WriteKey(u"Value", u"new"), ERROR_SUCCESS);
  ASSERT_EQ(WriteKey(u"Added", u"a"), ERROR_SUCCESS);
  EXPECT_EQ(other.Ask(), '-') << "inside the snapshot";
  EXPECT_EQ(other.Ask(), 'o') << "inside the snapshot";
  EXPECT_EQ(other.Ask(), 'k') << "after it";
  EXPECT_EQ(other.Ask(), 'n') << "after it";
}

TEST_F(RegistrySnapshotTest, TakesNoWritesNestsAndReadsAnOpenBatch) {
  ASSERT_EQ(ComrtRegistryBeginSnapshot(), ERROR_SUCCESS);
  EXPECT_EQ(WriteKey(u"Value", u"x"), ERROR_ACCESS_DENIED);
  EXPECT_EQ(RegDeleteTreeW(HKEY_CLASSES_ROOT, u"Value"), ERROR_ACCESS_DENIED);
  EXPECT_EQ(ComrtRegistryBeginBatch(), ERROR_ACCESS_DENIED);
  EXPECT_EQ(ComrtRegistryEndBatch(TRUE), ERROR_INVALID_PARAMETER);
  ASSERT_EQ(ComrtRegistryBeginSnapshot(), ERROR_SUCCESS);
  EXPECT_EQ(ComrtRegistryEndSnapshot(), ERROR_SUCCESS);
  EXPECT_EQ(WriteKey(u"Value", u"x"), ERROR_ACCESS_DENIED) << "the outer snapshot is still open";
  EXPECT_EQ(ComrtRegistryEndSnapshot(), ERROR_SUCCESS);
  EXPECT_EQ(ComrtRegistryEndSnapshot(), ERROR_INVALID_PARAMETER);
  EXPECT_EQ(ReadKey(u"Value"), u"old");

  ASSERT_EQ(ComrtRegistryBeginBatch(), ERROR_SUCCESS);
  ASSERT_EQ(WriteKey(u"Value", u"new"), ERROR_SUCCESS);
  ASSERT_EQ(ComrtRegistryBeginSnapshot(), ERROR_SUCCESS);
  EXPECT_EQ(ReadKey(u"Value"), u"new");
  EXPECT_EQ(WriteKey(u"Other", u"o"), ERROR_SUCCESS) << "the batch still writes";
  EXPECT_EQ(ComrtRegistryEndBatch(TRUE), ERROR_INVALID_PARAMETER) << "the snapshot is inner";
  ASSERT_EQ(ComrtRegistryEndSnapshot(), ERROR_SUCCESS);
  ASSERT_EQ(ComrtRegistryEndBatch(TRUE), ERROR_SUCCESS);
  EXPECT_EQ(ReadKey(u"Other"), u"o");
}

TEST_F(RegistrySnapshotTest, OfARegistryWithoutAFileReadsNothingAndMakesNoFile) {
  const std::filesystem::path missing = dir_ / "none.db";
  setenv("COMRT_REGISTRY", missing.c_str(), 1);
  {
    comrt::RegistrySnapshot snapshot;
    EXPECT_EQ(snapshot.Status(), ERROR_SUCCESS);
    EXPECT_EQ(ReadKey(u"Value"), u"(missing)");
    EXPECT_EQ(WriteKey(u"Value", u"x"), ERROR_ACCESS_DENIED);
  }
  EXPECT_FALSE(std::filesystem::exists(missing));
  setenv("COMRT_REGISTRY", (dir_ / "registry.db").c_str(), 1);
}

// While another process holds the file's write lock, a read goes on at once with what was
// committed, and a write waits for the lock (up to the busy timeout) instead of failing.
TEST_F(RegistrySnapshotTest, AWriteWaitsForAnotherProcessesLockAndAReadDoesNot) {
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  std::fflush(nullptr);
  const pid_t holder = fork();
  ASSERT_GE(holder, 0);
  if (holder == 0) {
    // Inside its transaction "old" becomes "mid" (UTF-16 with its terminator).
    sqlite3* db = nullptr;
    if (sqlite3_open(std::getenv("COMRT_REGISTRY"), &db) != SQLITE_OK ||
        sqlite3_exec(db,
                     "BEGIN IMMEDIATE; UPDATE reg_values SET data=X'6D00690064000000' "
                     "WHERE data=X'6F006C0064000000'",
                     nullptr, nullptr, nullptr) != SQLITE_OK) {
      _exit(1);
    }
    const char c = 1;
    if (write(ready[1], &c, 1) != 1) _exit(2);
    usleep(600 * 1000);
    _exit(sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK ? 0 : 3);
  }
  char c = 0;
  ASSERT_EQ(read(ready[0], &c, 1), 1);
  EXPECT_EQ(ReadKey(u"Value"), u"old") << "a read that waited would find the holder's value";
  EXPECT_EQ(WriteKey(u"Added", u"a"), ERROR_SUCCESS);
  EXPECT_EQ(WaitExitCode(holder), 0);
  EXPECT_EQ(ReadKey(u"Value"), u"mid");
  EXPECT_EQ(ReadKey(u"Added"), u"a");
  close(ready[0]);
  close(ready[1]);
}

}  // namespace
