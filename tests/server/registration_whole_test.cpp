// A registration is one transaction: a reader in another process finds it whole or not at all.
#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <set>
#include <string>
#include <thread>

#include "comrt/com_ptr.h"
#include "comrt/comcat.h"
#include "tests/runtime/registrar/registry_dump.h"
#include "tests/runtime/registry/registry_test_util.h"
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

// The members of a category, each with its Filter and Extension values read; -1 when one of
// them lacks a value.
int FormatsOf(REFCATID category) {
  comrt::ComPtr<ICatInformation> info;
  if (CoCreateInstance(CLSID_StdComponentCategoriesMgr, nullptr, CLSCTX_ALL, IID_ICatInformation,
                       info.PutVoid()) != S_OK) {
    return -1;
  }
  CATID wanted = category;
  comrt::ComPtr<IEnumGUID> members;
  if (info->EnumClassesOfCategories(1, &wanted, 0, nullptr, members.Put()) != S_OK) return -1;
  int count = 0;
  CLSID clsid{};
  ULONG fetched = 0;
  while (members->Next(1, &clsid, &fetched) == S_OK) {
    OLECHAR text[40];
    StringFromGUID2(clsid, text, 40);
    const std::u16string key = u"CLSID\\" + std::u16string(text);
    for (const char16_t* part : {u"\\Filter", u"\\Extension"}) {
      if (regtest::ReadKey(key + part) == u"(missing)") return -1;
    }
    ++count;
  }
  return count;
}

// While another process registers and unregisters over and over, a reader that reads each
// time inside one snapshot finds the formats all there or all gone, never some of them.
TEST(WholeRegistration, ASnapshotSeesTheFormatsAllOrNone) {
  const auto& module = vxtest::ModuleUnderTest::Get();
  ASSERT_TRUE(module.Loaded()) << dlerror();
  vxtest::TempDir dir;
  std::fflush(nullptr);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    for (int round = 0; round < 25; ++round) {
      if (module.registerServer() != S_OK || module.unregisterServer() != S_OK) _exit(1);
    }
    _exit(0);
  }
  int all = 0;
  int none = 0;
  int some = 0;
  int status = 0;
  while (waitpid(child, &status, WNOHANG) == 0) {
    const comrt::RegistrySnapshot snapshot;
    const int imports = FormatsOf(CATID_ImageImport);
    const int exports = FormatsOf(CATID_ImageExport);
    if (imports == 4 && exports == 4) {
      ++all;
    } else if (imports == 0 && exports == 0) {
      ++none;
    } else {
      ++some;
    }
  }
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_EQ(some, 0) << "of " << all + none + some << " reads";
  EXPECT_GT(all, 0);
  EXPECT_GT(none, 0);
}

// Registering the module again changes nothing another process can see: its open keys stay
// valid and read what they read before.
TEST(WholeRegistration, RegisteringAgainLeavesOtherProcessesKeysValid) {
  const auto& module = vxtest::ModuleUnderTest::Get();
  ASSERT_TRUE(module.Loaded()) << dlerror();
  vxtest::TempDir dir;
  ASSERT_EQ(module.registerServer(), S_OK);
  const std::set<std::string> before = vxtest::DumpRegistry();
  // Keys written by each step of a registration: the proxy/stub, a class script, the type
  // library and a category membership.
  static const char16_t* const kKeys[] = {
      u"Interface\\{B8FAD912-576A-4EA6-99A1-E9637571D69A}\\ProxyStubClsid32",
      u"CLSID\\{9D8EF5CF-F475-47e5-A935-2826B41441FA}\\InprocServer32",
      u"TypeLib\\{7599AD07-D6DC-49a9-8EEF-1EFF4691A7FA}\\1.0",
      u"Component Categories\\{FF311C8B-4A74-4FB0-BCF6-9D8693AFAC98}",
  };
  std::vector<HKEY> held;
  std::vector<std::u16string> first;
  // The first request opens the keys, each later one reads them again: 1 when all read as at
  // first, 0 otherwise.
  regtest::Observer other([&held, &first]() -> unsigned char {
    bool same = true;
    for (size_t i = 0; i < std::size(kKeys); ++i) {
      if (held.size() <= i) {
        held.push_back(nullptr);
        if (regtest::OpenKey(HKEY_CLASSES_ROOT, kKeys[i], &held[i]) != ERROR_SUCCESS) return 0;
      }
      std::set<std::string> lines;
      vxtest::DumpKey(held[i], "k", lines);
      std::u16string text;
      for (const std::string& line : lines) text += std::u16string(line.begin(), line.end());
      if (first.size() <= i) first.push_back(text);
      same = same && !lines.empty() && text == first[i];
    }
    return same ? 1 : 0;
  });
  ASSERT_EQ(other.Ask(), 1);
  ASSERT_EQ(module.registerServer(), S_OK);
  EXPECT_EQ(other.Ask(), 1);
  EXPECT_EQ(vxtest::DumpRegistry(), before);
}

// A child that registers the module at path; SIGKILL may end it anywhere.
pid_t StartRegistration(const std::string& path) {
  std::fflush(nullptr);
  const pid_t child = fork();
  if (child == 0) {
    void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    auto reg = module != nullptr
                   ? reinterpret_cast<HRESULT (*)()>(dlsym(module, "DllRegisterServer"))
                   : nullptr;
    _exit(reg != nullptr && reg() == S_OK ? 0 : 1);
  }
  return child;
}

bool Finished(pid_t child) {
  int status = 0;
  return waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Two copies of the module registered in turn, each registration killed at a random moment:
// every time, the file is sound and holds one of the two registrations whole.
TEST(WholeRegistration, AKilledRegistrationLeavesTheOldOrTheNewOne) {
  const auto& module = vxtest::ModuleUnderTest::Get();
  ASSERT_TRUE(module.Loaded()) << dlerror();
  vxtest::TempDir dir;
  const std::string file = (dir / "registry.db").string();
  std::filesystem::create_directory(dir / "copy");
  const std::string paths[2] = {std::filesystem::canonical(VX_MODULE_PATH).string(),
                                (dir / "copy" / "libvximgio.so").string()};
  std::filesystem::copy_file(paths[0], paths[1]);
  std::set<std::string> registered[2];
  auto started = std::chrono::steady_clock::now();
  for (int which : {1, 0}) {
    ASSERT_TRUE(Finished(StartRegistration(paths[which])));
    registered[which] = vxtest::DumpRegistry();
  }
  const auto took = (std::chrono::steady_clock::now() - started) / 2;
  ASSERT_NE(registered[0], registered[1]);

  std::mt19937 random(20240613);
  std::uniform_int_distribution<int64_t> moment(0, took.count() * 3 / 2);
  int current = 0;
  int changed = 0;
  constexpr int kRounds = 40;
  for (int round = 0; round < kRounds; ++round) {
    SCOPED_TRACE(round);
    const pid_t child = StartRegistration(paths[1 - current]);
    std::this_thread::sleep_for(std::chrono::steady_clock::duration(moment(random)));
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
    ASSERT_EQ(regtest::IntegrityVerdict(file), "ok");
    const std::set<std::string> now = vxtest::DumpRegistry();
    const bool old = now == registered[current];
    ASSERT_TRUE(old || now == registered[1 - current]) << "a registration in part";
    if (!old) {
      current = 1 - current;
      ++changed;
    }
  }
  std::printf("%d of %d killed registrations had committed\n", changed, kRounds);
  // The lock of a killed writer went with it.
  ASSERT_TRUE(Finished(StartRegistration(paths[1 - current])));
  EXPECT_EQ(vxtest::DumpRegistry(), registered[1 - current]);
}

}  // namespace
