/*
 * Runs the registration tool as a child process and checks its exit status, its messages and what
 * it leaves in the registry. Regsvr() or vxtest::RunCommand() starts the tool; Registered() and
 * comrt::ReadModuleRecord() then read the result back from the test's own process. Every test
 * creates a TempDir before it touches the registry, so no test depends on keys left by another.
 * The damage and read-only tests also work on the registry file itself, and call
 * CloseConnectionsByForking() between writing keys and doing so.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "comrt/module_record.h"
#include "comrt/registry.h"
#include "tests/support/read_only_media.h"
#include "tests/support/test_support.h"

namespace {

// Opens the key anew on each call, so the answer reflects what a child process has just done.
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
  // COMRT_REGISTRY must be set before the call, since a null from getenv cannot make a
  // std::string.
  const std::string err = std::string(getenv("COMRT_REGISTRY")) + ".stderr";
  // The shell splits args, so an empty string runs the tool with no argument at all. Its 2>
  // truncates the file, so errors holds the lines of this run only.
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

// The registry keeps what the tool did, under the module's file name, so that a host can tell
// a module unregistered on purpose from one it never held.
TEST(RegsvrTest, RecordsWhatItDidUnderTheModulesName) {
  vxtest::TempDir dir;
  const std::string file = std::filesystem::path(TEST_SERVER_PATH).filename().string();
  // Nothing has run in this folder yet, so the answer is Unknown and not Unregistered.
  EXPECT_EQ(comrt::ReadModuleRecord(file), comrt::ModuleState::Unknown);
  std::string errors;
  // The order matters: the second run undoes the first and leaves Unregistered, the state that the
  // refused registration below must not change.
  for (const auto& [args, state] :
       {std::pair{std::string(TEST_SERVER_PATH), comrt::ModuleState::Registered},
        std::pair{"-u " + std::string(TEST_SERVER_PATH), comrt::ModuleState::Unregistered}}) {
    SCOPED_TRACE(args);
    ASSERT_EQ(Regsvr(args, &errors), 0) << errors;
    std::string path;
    EXPECT_EQ(comrt::ReadModuleRecord(file, &path), state);
    // canonical() resolves symbolic links and gives an absolute path, the form expected in the
    // record after unregistering as well as after registering.
    EXPECT_EQ(path, std::filesystem::canonical(TEST_SERVER_PATH).string());
  }
  // A refused registration records nothing.
  setenv("TEST_SERVER_REFUSE", "1", 1);
  EXPECT_NE(Regsvr(TEST_SERVER_PATH, &errors), 0);
  // The child inherits this process's environment, so a switch left set would make later runs
  // refuse as well.
  unsetenv("TEST_SERVER_REFUSE");
  EXPECT_EQ(comrt::ReadModuleRecord(file), comrt::ModuleState::Unregistered);
}

// Any name the file system holds has its own record and comes back as the same bytes.
TEST(ModuleRecord, NamesAndPathsOfAnyBytesKeepTheirOwnRecords) {
  vxtest::TempDir dir;
  // The names are picked to trip a key name: a backslash separates registry keys, %5C already
  // looks like an escaped backslash, and FF E9 is not UTF-8.
  const struct {
    std::string file;
    std::string path;
  } rows[] = {
      {"libplain.so", "/opt/a b/libplain.so"},
      {"lib\\back.so", "/opt/lib\\back.so"},
      {"lib%5C.so", "/opt/%25/lib%5C.so"},
      {"lib\xFF\xE9.so", "/opt/\xE9t\xE9/lib\xFF\xE9.so"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.path);
    ASSERT_EQ(comrt::WriteModuleRecord(row.file, comrt::ModuleState::Registered, row.path),
              ERROR_SUCCESS);
  }
  // Written one after another, none of them overwrote another's.
  for (const auto& row : rows) {
    SCOPED_TRACE(row.path);
    std::string path;
    EXPECT_EQ(comrt::ReadModuleRecord(row.file, &path), comrt::ModuleState::Registered);
    EXPECT_EQ(path, row.path);
  }
  EXPECT_EQ(comrt::ReadModuleRecord("lib\\BACK.so"), comrt::ModuleState::Registered)
      << "key names compare without regard to case";
  EXPECT_EQ(comrt::ReadModuleRecord("libother.so"), comrt::ModuleState::Unknown);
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
    // Counting the newlines catches a message that is printed twice or spills onto a second line,
    // which the search for needle would let through.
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

// Writes the key's default value, which a null value name selects, and returns the first error
// code met.
LONG WriteDefault(const std::u16string& path, const std::u16string& text) {
  HKEY key = nullptr;
  LONG rc = RegCreateKeyExW(HKEY_CLASSES_ROOT, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                            &key, nullptr);
  if (rc != ERROR_SUCCESS) return rc;
  // The size is in bytes and includes the terminating zero: 400 characters give (400 + 1) * 2 =
  // 802.
  rc = RegSetValueExW(key, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                      static_cast<DWORD>((text.size() + 1) * 2));
  RegCloseKey(key);
  return rc;
}

// The fork is the whole step, as nothing here closes a connection directly. The child leaves
// through _exit, which runs no exit handlers and flushes no inherited buffers, and the parent
// waits for it before going on.
int CloseConnectionsByForking() {
  std::fflush(nullptr);
  const pid_t child = fork();
  if (child == 0) _exit(0);
  int status = 0;
  return waitpid(child, &status, 0) == child ? 0 : -1;
}

// A registry that names another module and then enough else that its last pages can be cut
// off without losing that name.
void WriteRegistryNamingAnotherModule() {
  // The batch spans all 41 writes, and they count as done only once Commit() succeeds. ASSERT_EQ
  // returns from the enclosing function, which is why this helper returns void.
  comrt::RegistryBatch batch;
  ASSERT_EQ(WriteDefault(u"CLSID\\{0BADF00D-0000-4000-8000-000000000001}\\InprocServer32",
                         u"/opt/other/libother.so"),
            ERROR_SUCCESS);
  // The filler text alone is 40 * 802 = 32080 bytes, well above the 12288 that the test cuts off.
  for (int n = 0; n < 40; ++n) {
    ASSERT_EQ(WriteDefault(u"Filler\\" + vxtest::Wide(std::to_string(n)), std::u16string(400, 'f')),
              ERROR_SUCCESS);
  }
  ASSERT_EQ(batch.Commit(), ERROR_SUCCESS);
  CloseConnectionsByForking();
}

TEST(RegsvrTest, ADamagedRegistryIsNamedAndRepaired) {
  vxtest::TempDir dir;
  WriteRegistryNamingAnotherModule();
  const std::filesystem::path file = dir / "registry.db";
  std::vector<uint8_t> bytes = vxtest::ReadFileBytes(file);
  // Drops the last 3 * 4096 = 12288 bytes; the shortened copy in bytes is also what later
  // comparisons use.
  bytes.resize(bytes.size() - 3 * 4096);
  vxtest::WriteFileBytes(file, bytes);

  std::string errors;
  for (const std::string& args :
       {std::string(TEST_SERVER_PATH), "-u " + std::string(TEST_SERVER_PATH)}) {
    SCOPED_TRACE(args);
    EXPECT_NE(Regsvr(args, &errors), 0);
    EXPECT_NE(errors.find(file.string() + " is damaged"), std::string::npos) << errors;
    EXPECT_NE(errors.find("comrt-regsvr --repair"), std::string::npos) << errors;
    EXPECT_EQ(std::count(errors.begin(), errors.end(), '\n'), 1);
  }
  // Neither refused run may change the damaged file, since repair still has to read the other
  // module's name from it.
  EXPECT_EQ(vxtest::ReadFileBytes(file), bytes);

  std::string output;
  ASSERT_EQ(vxtest::RunCommand(std::string(REGSVR_PATH) + " --repair " + TEST_SERVER_PATH, &output),
            0);
  EXPECT_NE(output.find("moved the damaged registry to " + file.string() + ".damaged-"),
            std::string::npos)
      << output;
  // The repair has to list the modules that the old registry named, here the one written before
  // the filler.
  EXPECT_NE(output.find("  /opt/other/libother.so\n"), std::string::npos) << output;
  EXPECT_TRUE(Registered());
  size_t setAside = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
    const std::string name = entry.path().filename().string();
    // Companion files ending in -wal and -shm may be moved along with the database, so they are
    // left out and only the database itself is counted and compared.
    if (name.starts_with("registry.db.damaged-") && !name.ends_with("-wal") &&
        !name.ends_with("-shm")) {
      EXPECT_EQ(vxtest::ReadFileBytes(entry.path()), bytes) << "kept as it was";
      ++setAside;
    }
  }
  EXPECT_EQ(setAside, 1u);
  // A sound registry is only registered into.
  output.clear();
  // The same command again now meets the registry that the first repair left, so it must move
  // nothing and print nothing.
  ASSERT_EQ(vxtest::RunCommand(std::string(REGSVR_PATH) + " --repair " + TEST_SERVER_PATH, &output),
            0);
  EXPECT_EQ(output, "");
}

TEST(RegsvrTest, ARegistryThatCannotBeWrittenIsNamedReadOnly) {
  vxtest::TempDir dir;
  std::string errors;
  ASSERT_EQ(Regsvr(TEST_SERVER_PATH, &errors), 0);
  CloseConnectionsByForking();
  // 2>&1 puts standard error into the output that RunCommand captures, where the lambda searches
  // for the message.
  const std::string command = std::string(REGSVR_PATH) + " -u " + TEST_SERVER_PATH + " 2>&1";
  // The tool's exit status (0 to 255) and whether it named the registry read-only.
  auto unregister = [&command] {
    std::string output;
    const int status = vxtest::RunCommand(command, &output);
    const bool named = output.find("is read-only") != std::string::npos;
    // Zero stands for the expected refusal, a failing status together with the message; a tool
    // that succeeds, or fails for another reason, gives 1.
    return status != 0 && named ? 0 : 1;
  };
  const int mounted = vxtest::RunWithReadOnlyFolder(dir.path(), unregister);
  // Without a read-only mount the test goes on to the immutable file, so one of the two ways can
  // still be checked.
  if (mounted == vxtest::kNoReadOnlyMount) {
    std::printf("read-only mount skipped: %s\n", vxtest::kNoReadOnlyMountReason);
  } else {
    EXPECT_EQ(mounted, 0) << "read-only mount";
  }
  {
    // The block ends this object's life before the registry is read below and before dir is
    // destroyed.
    vxtest::ImmutableFile immutable(dir / "registry.db");
    if (!immutable.Held()) GTEST_SKIP() << vxtest::ImmutableFile::kUnavailable;
    EXPECT_EQ(unregister(), 0) << "immutable file";
  }
  // Both attempts were refused, so the registration made at the start must still be there.
  EXPECT_TRUE(Registered());
}

}  // namespace
