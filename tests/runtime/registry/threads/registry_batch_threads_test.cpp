// Write batches and read snapshots across threads: another thread's calls wait for them, and
// one left open by a thread that ends is rolled back or let go.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "comrt/registry.h"
#include "tests/runtime/registry/registry_test_util.h"
#include "tests/support/test_support.h"

using namespace regtest;

namespace {

LONG WriteKey(const std::u16string& path) {
  HKEY key = nullptr;
  const LONG rc = CreateKey(HKEY_CLASSES_ROOT, path, &key);
  if (rc == ERROR_SUCCESS) RegCloseKey(key);
  return rc;
}

LONG FindKey(const std::u16string& path) {
  HKEY key = nullptr;
  const LONG rc = OpenKey(HKEY_CLASSES_ROOT, path, &key);
  if (rc == ERROR_SUCCESS) RegCloseKey(key);
  return rc;
}

// Had the other thread not waited, it would have read the pending key through the batch's
// connection, and its own write would have gone with the rollback.
TEST(RegistryBatchThreads, AnotherThreadsCallsWaitForTheBatch) {
  vxtest::TempDir dir;
  ASSERT_EQ(ComrtRegistryBeginBatch(), ERROR_SUCCESS);
  ASSERT_EQ(WriteKey(u"Pending"), ERROR_SUCCESS);
  std::atomic<bool> calling{false};
  LONG seen = ERROR_SUCCESS;
  LONG wrote = ERROR_SUCCESS;
  std::thread other([&] {
    calling = true;
    seen = FindKey(u"Pending");
    wrote = WriteKey(u"Other");
  });
  while (!calling) std::this_thread::yield();
  // Gives a call that does not wait the chance to run inside the batch; the outcome does not
  // depend on how long this is.
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  ASSERT_EQ(ComrtRegistryEndBatch(FALSE), ERROR_SUCCESS);
  other.join();
  EXPECT_EQ(seen, ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(wrote, ERROR_SUCCESS);
  EXPECT_EQ(FindKey(u"Other"), ERROR_SUCCESS);
  EXPECT_EQ(FindKey(u"Pending"), ERROR_FILE_NOT_FOUND);
}

TEST(RegistryBatchThreads, AThreadThatEndsWithABatchOpenLeavesNothing) {
  vxtest::TempDir dir;
  LONG began = ERROR_CANTWRITE;
  std::thread orphan([&] {
    began = ComrtRegistryBeginBatch();
    if (began == ERROR_SUCCESS) began = WriteKey(u"Orphan");
  });
  orphan.join();
  ASSERT_EQ(began, ERROR_SUCCESS);
  EXPECT_EQ(FindKey(u"Orphan"), ERROR_FILE_NOT_FOUND);
  // Neither the registry lock nor the file's write lock is still held.
  ASSERT_EQ(ComrtRegistryBeginBatch(), ERROR_SUCCESS);
  ASSERT_EQ(WriteKey(u"After"), ERROR_SUCCESS);
  EXPECT_EQ(ComrtRegistryEndBatch(TRUE), ERROR_SUCCESS);
  EXPECT_EQ(FindKey(u"After"), ERROR_SUCCESS);
}

// The snapshot's connection is the process's one: another thread's write must wait rather than
// run inside the snapshot's read transaction.
TEST(RegistryBatchThreads, AnotherThreadsWriteWaitsForASnapshot) {
  vxtest::TempDir dir;
  ASSERT_EQ(WriteKey(u"Before"), ERROR_SUCCESS);
  ASSERT_EQ(ComrtRegistryBeginSnapshot(), ERROR_SUCCESS);
  std::atomic<bool> calling{false};
  std::atomic<bool> done{false};
  LONG wrote = ERROR_CANTWRITE;
  std::thread other([&] {
    calling = true;
    wrote = WriteKey(u"Other");
    done = true;
  });
  while (!calling) std::this_thread::yield();
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(FindKey(u"Other"), ERROR_FILE_NOT_FOUND) << "the snapshot reads on";
  EXPECT_FALSE(done);
  ASSERT_EQ(ComrtRegistryEndSnapshot(), ERROR_SUCCESS);
  other.join();
  EXPECT_EQ(wrote, ERROR_SUCCESS);
  EXPECT_EQ(FindKey(u"Other"), ERROR_SUCCESS);
}

TEST(RegistryBatchThreads, AThreadThatEndsInASnapshotLetsItGo) {
  vxtest::TempDir dir;
  ASSERT_EQ(WriteKey(u"Before"), ERROR_SUCCESS);
  LONG began = ERROR_CANTREAD;
  std::thread reader([&] { began = ComrtRegistryBeginSnapshot(); });
  reader.join();
  ASSERT_EQ(began, ERROR_SUCCESS);
  EXPECT_EQ(WriteKey(u"After"), ERROR_SUCCESS);
  EXPECT_EQ(FindKey(u"After"), ERROR_SUCCESS);
}

}  // namespace
