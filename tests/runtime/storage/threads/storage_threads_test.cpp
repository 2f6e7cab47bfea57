// One storage and one stream used from several threads at once.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "tests/runtime/storage/storage_test_util.h"
#include "tests/support/test_support.h"

namespace {

using comrt::ComPtr;
using namespace storagetest;

// Each thread gets its own stream name, so two writers never target the same stream.
constexpr int kThreads = 4;
constexpr int kRounds = 30;

// Hammers one storage from kThreads threads, then checks the last contents of each stream. The
// pointer is borrowed and used by all threads, so the caller must hold its reference until this
// returns.
void WriteFromThreads(IStorage* storage) {
  std::vector<std::thread> threads;
  threads.reserve(kThreads);
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([storage, t] {
      const std::u16string name = vxtest::Wide("thread" + std::to_string(t));
      for (int round = 0; round < kRounds; ++round) {
        EXPECT_EQ(WriteStream(storage, name.c_str(), std::string(100 + round, 'a' + t)), S_OK);
        EXPECT_EQ(List(storage).empty(), false);
      }
    });
  }
  for (auto& thread : threads) thread.join();
  for (int t = 0; t < kThreads; ++t) {
    const std::u16string name = vxtest::Wide("thread" + std::to_string(t));
    // Each round replaces the stream with a text one byte longer, so the last round (29) leaves
    // 129 bytes.
    EXPECT_EQ(ReadStream(storage, name.c_str()), std::string(100 + kRounds - 1, 'a' + t));
  }
}

TEST(StorageThreads, MemoryStorage) {
  ComPtr<IStorage> storage;
  ASSERT_EQ(StgCreateMemoryStorage(storage.Put()), S_OK);
  WriteFromThreads(storage.Get());
}

TEST(StorageThreads, TransactedFileStorage) {
  vxtest::TempDir dir;
  ComPtr<IStorage> storage;
  ASSERT_EQ(ComrtStgCreateStorageFile(vxtest::Wide(dir / "s.stg").c_str(),
                                      STGM_READWRITE | STGM_SHARE_EXCLUSIVE | STGM_TRANSACTED,
                                      storage.Put()),
            S_OK);
  // Commits run while the writers are still changing the storage. This thread must be joined
  // before storage, which it captures by reference, goes out of scope.
  std::thread committer([&] {
    for (int i = 0; i < kRounds; ++i) EXPECT_EQ(storage->Commit(STGC_DEFAULT), S_OK);
  });
  WriteFromThreads(storage.Get());
  committer.join();
}

TEST(StorageThreads, ClonesOfOneStream) {
  ComPtr<IStream> writer;
  ASSERT_EQ(CreateStreamOnHGlobal(nullptr, TRUE, writer.Put()), S_OK);
  ComPtr<IStream> reader;
  ASSERT_EQ(writer->Clone(reader.Put()), S_OK);
  std::atomic<bool> done{false};
  std::thread writing([&] {
    for (int i = 0; i < 1000; ++i) EXPECT_EQ(writer->Write("0123456789", 10, nullptr), S_OK);
    done = true;
  });
  // Reads see whole writes or nothing, never torn ones: every byte matches its offset.
  uint64_t offset = 0;
  for (;;) {
    // The flag is read before the stream. Read afterwards, it could turn true after an empty read
    // that missed the last writes, and the loop would stop early.
    const bool finished = done;
    // Seven does not divide the ten-byte writes, so reads straddle write boundaries.
    char chunk[7];
    ULONG read = 0;
    ASSERT_TRUE(SUCCEEDED(reader->Read(chunk, sizeof chunk, &read)));
    if (read == 0 && finished) break;
    for (ULONG i = 0; i < read; ++i, ++offset) {
      ASSERT_EQ(chunk[i], static_cast<char>('0' + offset % 10));
    }
  }
  writing.join();
  EXPECT_EQ(offset, 10000u);
}

}  // namespace
