// Many threads writing their own keys and reading everyone's at once (run under
// ThreadSanitizer by the test script).
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "comrt/registry.h"
#include "tests/runtime/registry/registry_test_util.h"
#include "tests/support/test_support.h"

using namespace regtest;

namespace {

// Eight threads each create 25 keys in a branch of their own, read back the value just written,
// and list the shared parent while the others are still adding to it. The workers report through
// an atomic counter, which the main thread reads only after it has joined them. The final walk
// then counts the branches and the keys in each, so a write that reported success but got lost
// still shows up.
TEST(RegistryThreads, WritersAndReadersAtOnce) {
  vxtest::TempDir dir;
  constexpr int kThreads = 8;
  constexpr int kKeys = 25;
  std::atomic<int> failures{0};
  std::vector<std::thread> threads;
  threads.reserve(kThreads);
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([t, &failures] {
      const std::u16string base = u"Threads\\T" + vxtest::Wide(std::to_string(t)) + u"\\K";
      for (int i = 0; i < kKeys; ++i) {
        HKEY key = nullptr;
        const std::u16string value = vxtest::Wide(std::to_string(i));
        if (CreateKey(HKEY_CLASSES_ROOT, base + value, &key) != ERROR_SUCCESS ||
            SetString(key, nullptr, value) != ERROR_SUCCESS) {
          ++failures;
        }
        LONG rc = 0;
        if (GetString(key, nullptr, &rc) != value) ++failures;
        RegCloseKey(key);
        HKEY all = nullptr;
        if (OpenKey(HKEY_CLASSES_ROOT, u"Threads", &all) != ERROR_SUCCESS) {
          ++failures;
          continue;
        }
        // This thread's own branch is already there if its create succeeded, so an empty list is a
        // failure however far the other threads have come.
        if (SubkeyNames(all).empty()) ++failures;
        RegCloseKey(all);
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(failures.load(), 0);
  HKEY all = nullptr;
  ASSERT_EQ(OpenKey(HKEY_CLASSES_ROOT, u"Threads", &all), ERROR_SUCCESS);
  const std::vector<std::u16string> names = SubkeyNames(all);
  EXPECT_EQ(names.size(), static_cast<size_t>(kThreads));
  for (const std::u16string& name : names) {
    HKEY key = nullptr;
    ASSERT_EQ(OpenKey(all, name, &key), ERROR_SUCCESS);
    EXPECT_EQ(SubkeyNames(key).size(), static_cast<size_t>(kKeys));
    RegCloseKey(key);
  }
  RegCloseKey(all);
}

}  // namespace
