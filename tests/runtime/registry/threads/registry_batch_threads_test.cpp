// Write batches across threads: another thread's calls wait for the batch, and a batch left
// open by a thread that ends is rolled back.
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

}  // namespace
