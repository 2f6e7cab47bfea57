// Write batches: one transaction across many registry calls, seen by other processes whole
// or not at all.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <set>
#include <string>

#include "comrt/registry.h"
#include "tests/runtime/registry/registry_test_util.h"
#include "tests/support/test_support.h"

using namespace regtest;

namespace {

DWORD SubkeyCount(const std::u16string& path) {
  HKEY key = nullptr;
  if (OpenKey(HKEY_CLASSES_ROOT, path, &key) != ERROR_SUCCESS) return 0;
  DWORD count = 0;
  const LONG rc = RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, &count, nullptr, nullptr,
                                   nullptr, nullptr, nullptr, nullptr, nullptr);
  RegCloseKey(key);
  return rc == ERROR_SUCCESS ? count : 0xFFFFFFFF;
}

class RegistryBatchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(WriteKey(u"Before", u"old"), ERROR_SUCCESS);
    ASSERT_EQ(WriteKey(u"Before\\Child", u"child"), ERROR_SUCCESS);
  }

  // Changes of every kind: a new key, a changed value, a deleted tree.
  static void WriteBatchContents() {
    ASSERT_EQ(WriteKey(u"Batch\\One", u"1"), ERROR_SUCCESS);
    ASSERT_EQ(WriteKey(u"Before", u"new"), ERROR_SUCCESS);
    ASSERT_EQ(RegDeleteTreeW(HKEY_CLASSES_ROOT, u"Before\\Child"), ERROR_SUCCESS);
  }

  // 0: none of the batch is there; 7: all of it; anything else: a part.
  static unsigned char BatchVisibility() {
    return static_cast<unsigned char>((ReadKey(u"Batch\\One") == u"1" ? 1 : 0) |
                                      (ReadKey(u"Before") == u"new" ? 2 : 0) |
                                      (ReadKey(u"Before\\Child") == u"(missing)" ? 4 : 0));
  }

  vxtest::TempDir dir_;
};

TEST_F(RegistryBatchTest, AnotherProcessSeesNothingUntilCommitThenEverything) {
  Observer other(BatchVisibility);
  ASSERT_EQ(ComrtRegistryBeginBatch(), ERROR_SUCCESS);
  WriteBatchContents();
  EXPECT_EQ(BatchVisibility(), 7) << "the batch's own thread reads its writes";
  EXPECT_EQ(other.Ask(), 0);
  ASSERT_EQ(ComrtRegistryEndBatch(TRUE), ERROR_SUCCESS);
  EXPECT_EQ(other.Ask(), 7);
  EXPECT_EQ(BatchVisibility(), 7);
}

TEST_F(RegistryBatchTest, RollbackLeavesNothing) {
  struct Row {
    const char* how;
    void (*run)();
  } rows[] = {
      {"end without commit",
       [] {
         ASSERT_EQ(ComrtRegistryBeginBatch(), ERROR_SUCCESS);
         WriteBatchContents();
         EXPECT_EQ(ComrtRegistryEndBatch(FALSE), ERROR_SUCCESS);
       }},
      {"holder rolled back",
       [] {
         comrt::RegistryBatch batch;
         ASSERT_EQ(batch.Status(), ERROR_SUCCESS);
         WriteBatchContents();
         EXPECT_EQ(batch.Rollback(), ERROR_SUCCESS);
         EXPECT_EQ(batch.Commit(), ERROR_INVALID_PARAMETER);
       }},
      {"holder left without commit",
       [] {
         comrt::RegistryBatch batch;
         ASSERT_EQ(batch.Status(), ERROR_SUCCESS);
         WriteBatchContents();
       }},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.how);
    row.run();
    EXPECT_EQ(BatchVisibility(), 0);
    EXPECT_EQ(ReadKey(u"Before\\Child"), u"child");
    EXPECT_EQ(ComrtRegistryEndBatch(TRUE), ERROR_INVALID_PARAMETER) << "no batch is left open";
  }
  comrt::RegistryBatch batch;
  WriteBatchContents();
  EXPECT_EQ(batch.Commit(), ERROR_SUCCESS);
  EXPECT_EQ(BatchVisibility(), 7);
}

TEST_F(RegistryBatchTest, NestedBatchesCommitOnlyAtTheOutermostEnd) {
  Observer other([] { return static_cast<unsigned char>(SubkeyCount(u"Nested")); });
  ASSERT_EQ(ComrtRegistryBeginBatch(), ERROR_SUCCESS);
  ASSERT_EQ(ComrtRegistryBeginBatch(), ERROR_SUCCESS);
  ASSERT_EQ(WriteKey(u"Nested\\Inner", u"kept"), ERROR_SUCCESS);
  ASSERT_EQ(ComrtRegistryEndBatch(TRUE), ERROR_SUCCESS);
  EXPECT_EQ(other.Ask(), 0) << "an inner end commits nothing";
  // An inner level that is rolled back takes only its own work with it.
  ASSERT_EQ(ComrtRegistryBeginBatch(), ERROR_SUCCESS);
  ASSERT_EQ(WriteKey(u"Nested\\Undone", u"x"), ERROR_SUCCESS);
  ASSERT_EQ(WriteKey(u"Nested\\Inner", u"changed"), ERROR_SUCCESS);
  ASSERT_EQ(ComrtRegistryEndBatch(FALSE), ERROR_SUCCESS);
  ASSERT_EQ(WriteKey(u"Nested\\Outer", u"kept"), ERROR_SUCCESS);
  EXPECT_EQ(other.Ask(), 0);
  ASSERT_EQ(ComrtRegistryEndBatch(TRUE), ERROR_SUCCESS);
  EXPECT_EQ(other.Ask(), 2);
  EXPECT_EQ(ReadKey(u"Nested\\Inner"), u"kept");
  EXPECT_EQ(ReadKey(u"Nested\\Outer"), u"kept");
  EXPECT_EQ(ReadKey(u"Nested\\Undone"), u"(missing)");

  // The outermost rollback undoes what inner levels kept.
  ASSERT_EQ(ComrtRegistryBeginBatch(), ERROR_SUCCESS);
  ASSERT_EQ(ComrtRegistryBeginBatch(), ERROR_SUCCESS);
  ASSERT_EQ(WriteKey(u"Nested\\Later", u"x"), ERROR_SUCCESS);
  ASSERT_EQ(ComrtRegistryEndBatch(TRUE), ERROR_SUCCESS);
  ASSERT_EQ(ComrtRegistryEndBatch(FALSE), ERROR_SUCCESS);
  EXPECT_EQ(ReadKey(u"Nested\\Later"), u"(missing)");
  EXPECT_EQ(ComrtRegistryEndBatch(FALSE), ERROR_INVALID_PARAMETER);
}

// Triggers refuse a key named "Poison" (that statement fails) and one named "Doom" (SQLite
// rolls back the whole transaction), so that creating "Made\Poison" fails after "Made" was
// inserted.
class RegistryBatchFailureTest : public RegistryBatchTest {
 protected:
  void SetUp() override {
    RegistryBatchTest::SetUp();
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(std::getenv("COMRT_REGISTRY"), &db), SQLITE_OK);
    // Names are stored as their UTF-16 code units.
    const int rc = sqlite3_exec(db,
                                "CREATE TRIGGER refuse BEFORE INSERT ON reg_keys "
                                "WHEN NEW.name = X'50006F00690073006F006E00' "
                                "BEGIN SELECT RAISE(ABORT, 'refused'); END;"
                                "CREATE TRIGGER doom BEFORE INSERT ON reg_keys "
                                "WHEN NEW.name = X'44006F006F006D00' "
                                "BEGIN SELECT RAISE(ROLLBACK, 'doomed'); END;",
                                nullptr, nullptr, nullptr);
    sqlite3_close(db);
    ASSERT_EQ(rc, SQLITE_OK);
  }
};

TEST_F(RegistryBatchFailureTest, AFailingCallInsideABatchUndoesOnlyItself) {
  ASSERT_EQ(ComrtRegistryBeginBatch(), ERROR_SUCCESS);
  ASSERT_EQ(WriteKey(u"Kept", u"1"), ERROR_SUCCESS);
  HKEY key = nullptr;
  EXPECT_NE(CreateKey(HKEY_CLASSES_ROOT, u"Made\\Poison", &key), ERROR_SUCCESS);
  EXPECT_EQ(key, nullptr);
  EXPECT_EQ(ReadKey(u"Made"), u"(missing)");
  ASSERT_EQ(WriteKey(u"Kept", u"2"), ERROR_SUCCESS);
  ASSERT_EQ(ComrtRegistryEndBatch(TRUE), ERROR_SUCCESS);
  EXPECT_EQ(ReadKey(u"Kept"), u"2");
  EXPECT_EQ(ReadKey(u"Made"), u"(missing)");
}

// Once SQLite has given up the batch's transaction, later calls must not land one by one and
// the end must not report a commit.
TEST_F(RegistryBatchFailureTest, ABatchWhoseTransactionSQLiteEndedCommitsNothing) {
  ASSERT_EQ(ComrtRegistryBeginBatch(), ERROR_SUCCESS);
  ASSERT_EQ(ComrtRegistryBeginBatch(), ERROR_SUCCESS);
  ASSERT_EQ(WriteKey(u"Kept", u"1"), ERROR_SUCCESS);
  HKEY key = nullptr;
  EXPECT_NE(CreateKey(HKEY_CLASSES_ROOT, u"Doom", &key), ERROR_SUCCESS);
  EXPECT_EQ(WriteKey(u"After", u"x"), ERROR_CANTWRITE);
  EXPECT_EQ(ComrtRegistryBeginBatch(), ERROR_CANTWRITE);
  EXPECT_EQ(ComrtRegistryEndBatch(TRUE), ERROR_CANTWRITE);
  EXPECT_EQ(ComrtRegistryEndBatch(TRUE), ERROR_CANTWRITE);
  EXPECT_EQ(ComrtRegistryEndBatch(TRUE), ERROR_INVALID_PARAMETER);
  EXPECT_EQ(ReadKey(u"Kept"), u"(missing)");
  EXPECT_EQ(ReadKey(u"After"), u"(missing)");
  EXPECT_EQ(ReadKey(u"Before"), u"old");
}

// Two writers run a 200-key batch each at once, each also counting itself in a shared value;
// a reader polls throughout.
TEST_F(RegistryBatchTest, TwoProcessesBatchingAtOnceNeverInterleave) {
  constexpr DWORD kKeys = 200;
  auto writer = [](const std::u16string& tag) {
    if (ComrtRegistryBeginBatch() != ERROR_SUCCESS) _exit(1);
    // A read-modify-write that another batch would break if the two interleaved.
    const std::u16string seen = ReadKey(u"Order");
    const std::u16string next = seen == u"(missing)" ? u"1" : seen + u"1";
    if (WriteKey(u"Order", next) != ERROR_SUCCESS) _exit(2);
    for (DWORD i = 0; i < kKeys; ++i) {
      const std::u16string path = u"Batch\\" + tag + u"\\K" + vxtest::Wide(std::to_string(i));
      if (WriteKey(path, tag) != ERROR_SUCCESS) _exit(3);
    }
    if (ReadKey(u"Order") != next) _exit(4);
    if (WriteKey(u"Batch\\" + tag, next) != ERROR_SUCCESS) _exit(5);
    _exit(ComrtRegistryEndBatch(TRUE) == ERROR_SUCCESS ? 0 : 6);
  };
  auto reader = [] {
    for (int round = 0; round < 20000; ++round) {
      const DWORD a = SubkeyCount(u"Batch\\A");
      const DWORD b = SubkeyCount(u"Batch\\B");
      if ((a != 0 && a != kKeys) || (b != 0 && b != kKeys)) _exit(10);
      if (a == kKeys && b == kKeys) _exit(0);
    }
    _exit(0);
  };
  std::fflush(nullptr);
  pid_t children[3];
  for (int c = 0; c < 3; ++c) {
    children[c] = fork();
    ASSERT_GE(children[c], 0);
    if (children[c] == 0) {
      if (c == 0) reader();
      writer(c == 1 ? u"A" : u"B");
    }
  }
  for (pid_t child : children) EXPECT_EQ(WaitExitCode(child), 0);
  EXPECT_EQ(ReadKey(u"Order"), u"11");
  // Each writer saw the other's count whole or not at all.
  EXPECT_EQ((std::set<std::u16string>{ReadKey(u"Batch\\A"), ReadKey(u"Batch\\B")}),
            (std::set<std::u16string>{u"1", u"11"}));
  for (const std::u16string tag : {u"A", u"B"}) {
    SCOPED_TRACE(std::string(tag.begin(), tag.end()));
    EXPECT_EQ(SubkeyCount(u"Batch\\" + tag), kKeys);
    EXPECT_EQ(ReadKey(u"Batch\\" + tag + u"\\K199"), tag);
  }
}

TEST_F(RegistryBatchTest, AProcessThatExitsWithABatchOpenLeavesNothing) {
  std::fflush(nullptr);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    if (ComrtRegistryBeginBatch() != ERROR_SUCCESS) _exit(1);
    WriteBatchContents();
    std::exit(0);
  }
  EXPECT_EQ(WaitExitCode(child), 0);
  EXPECT_EQ(BatchVisibility(), 0);
  // The file's write lock went with the process.
  ASSERT_EQ(ComrtRegistryBeginBatch(), ERROR_SUCCESS);
  EXPECT_EQ(ComrtRegistryEndBatch(TRUE), ERROR_SUCCESS);
}

// The child of a thread that holds a batch has no batch, cannot touch the parent's file, and
// can still use another one; the parent's batch goes on and commits intact.
TEST_F(RegistryBatchTest, ForkWhileABatchIsOpen) {
  ASSERT_EQ(ComrtRegistryBeginBatch(), ERROR_SUCCESS);
  ASSERT_EQ(WriteKey(u"Forked\\A", u"a"), ERROR_SUCCESS);
  const std::string other = (dir_ / "child.db").string();
  std::fflush(nullptr);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    if (ComrtRegistryEndBatch(TRUE) != ERROR_INVALID_PARAMETER) _exit(1);
    if (ReadKey(u"Forked\\A") != u"(missing)") _exit(2);
    if (WriteKey(u"Forked\\Child", u"c") == ERROR_SUCCESS) _exit(3);
    setenv("COMRT_REGISTRY", other.c_str(), 1);
    if (WriteKey(u"Elsewhere", u"e") != ERROR_SUCCESS) _exit(4);
    _exit(ReadKey(u"Elsewhere") == u"e" ? 0 : 5);
  }
  EXPECT_EQ(WaitExitCode(child), 0);
  ASSERT_EQ(WriteKey(u"Forked\\B", u"b"), ERROR_SUCCESS);
  ASSERT_EQ(ComrtRegistryEndBatch(TRUE), ERROR_SUCCESS);
  EXPECT_EQ(SubkeyCount(u"Forked"), 2u);

  EXPECT_EQ(IntegrityVerdict(std::getenv("COMRT_REGISTRY")), "ok");
}

// The classes root stays the file that was current when the batch began; an open key of
// another file cannot join the batch.
TEST_F(RegistryBatchTest, ABatchKeepsToItsOwnFile) {
  const std::string first = std::getenv("COMRT_REGISTRY");
  const std::string second = (dir_ / "second.db").string();
  HKEY foreign = nullptr;
  ASSERT_EQ(CreateKey(HKEY_CLASSES_ROOT, u"Foreign", &foreign), ERROR_SUCCESS);
  setenv("COMRT_REGISTRY", second.c_str(), 1);
  ASSERT_EQ(ComrtRegistryBeginBatch(), ERROR_SUCCESS);
  setenv("COMRT_REGISTRY", first.c_str(), 1);
  EXPECT_EQ(WriteKey(u"Pinned", u"p"), ERROR_SUCCESS);
  EXPECT_EQ(SetString(foreign, nullptr, u"x"), ERROR_INVALID_HANDLE);
  ASSERT_EQ(ComrtRegistryEndBatch(TRUE), ERROR_SUCCESS);
  RegCloseKey(foreign);
  EXPECT_EQ(ReadKey(u"Pinned"), u"(missing)");
  setenv("COMRT_REGISTRY", second.c_str(), 1);
  EXPECT_EQ(ReadKey(u"Pinned"), u"p");
  setenv("COMRT_REGISTRY", first.c_str(), 1);
}

TEST_F(RegistryBatchTest, ABatchThatCannotBeginHoldsNothing) {
  std::FILE* plain = std::fopen((dir_ / "plain").c_str(), "w");
  ASSERT_NE(plain, nullptr);
  std::fclose(plain);
  const std::string first = std::getenv("COMRT_REGISTRY");
  setenv("COMRT_REGISTRY", (dir_ / "plain" / "registry.db").c_str(), 1);
  {
    comrt::RegistryBatch batch;
    EXPECT_EQ(batch.Status(), ERROR_CANTWRITE);
    EXPECT_EQ(batch.Commit(), ERROR_CANTWRITE);
  }
  EXPECT_EQ(ComrtRegistryEndBatch(FALSE), ERROR_INVALID_PARAMETER);
  setenv("COMRT_REGISTRY", first.c_str(), 1);
  EXPECT_EQ(ReadKey(u"Before"), u"old");
}

}  // namespace
