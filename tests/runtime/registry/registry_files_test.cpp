// The registry's files on disk: a call that returned has reached the disk, and the files and
// folder the runtime makes have the permissions that the user's umask leaves.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "comrt/registry.h"
#include "tests/runtime/registry/registry_test_util.h"
#include "tests/support/sync_recording_vfs.h"
#include "tests/support/test_support.h"

using namespace regtest;

namespace {

namespace fs = std::filesystem;

// Nothing that a returned call wrote waits in the operating system's cache for a sync, so a
// power cut right after the call keeps it.
TEST(RegistryFiles, ACallThatReturnedIsOnDisk) {
  vxtest::TempDir dir;
  {
    vxtest::SyncRecordingVfs vfs;
    ASSERT_EQ(WriteKey(u"Durable", u"1"), ERROR_SUCCESS);
    EXPECT_EQ(vfs.Unsynced(), std::vector<std::string>{}) << "after one call";
    {
      comrt::RegistryBatch batch;
      ASSERT_EQ(WriteKey(u"Durable\\A", u"a"), ERROR_SUCCESS);
      ASSERT_EQ(WriteKey(u"Durable\\B", u"b"), ERROR_SUCCESS);
      ASSERT_EQ(batch.Commit(), ERROR_SUCCESS);
    }
    EXPECT_EQ(vfs.Unsynced(), std::vector<std::string>{}) << "after a batch";
    EXPECT_GE(vfs.Syncs("registry.db-wal"), 2);
    CloseIdleConnectionsByForking();  // none may outlive the file system they were opened with
  }
  EXPECT_EQ(ReadKey(u"Durable\\B"), u"b");
}

mode_t Permissions(const fs::path& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 ? (st.st_mode & 0777) : 01000;
}

TEST(RegistryFiles, NewFilesAndFoldersKeepTheUmask) {
  for (const mode_t mask : {mode_t{002}, mode_t{022}, mode_t{077}}) {
    SCOPED_TRACE(mask);
    vxtest::TempDir dir;
    const fs::path file = dir / "made" / "registry.db";
    setenv("COMRT_REGISTRY", file.c_str(), 1);
    const mode_t old = umask(mask);
    const LONG written = WriteKey(u"Key", u"v");
    umask(old);
    ASSERT_EQ(written, ERROR_SUCCESS);
    EXPECT_EQ(Permissions(dir / "made"), 0777 & ~mask);
    // The log files exist while the connection is open.
    for (const std::string suffix : {"", "-wal", "-shm"}) {
      SCOPED_TRACE(suffix);
      EXPECT_EQ(Permissions(file.string() + suffix), 0666 & ~mask);
    }
    CloseIdleConnectionsByForking();
  }
}

}  // namespace
