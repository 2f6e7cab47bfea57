// Threads creating objects of one module, querying the categories manager and freeing
// unused modules at once (run under ThreadSanitizer by the test script).
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "comrt/com.h"
#include "comrt/comcat.h"
#include "tests/runtime/com/com_test_util.h"
#include "tests/runtime/com/server_module/test_server.h"
#include "tests/support/test_support.h"

namespace {

// Each of 8 threads creates and releases the object 30 times. Even threads then free unused
// modules while others may be creating from the same one; odd threads use the categories manager
// instead.
TEST(ActivationThreads, CreateReleaseAndFreeUnusedAtOnce) {
  vxtest::TempDir dir;
  ASSERT_TRUE(
      comtest::SetDefault(u"CLSID\\" + comtest::GuidText(CLSID_TestThing) + u"\\InprocServer32",
                          vxtest::Wide(std::string(TEST_SERVER_PATH))));
  const CATID catid = comrt::MakeGuid("A1B2C3D4-0000-4000-8000-0000000000A1");
  // Workers only count failures, and the one check on the total comes after the join.
  std::atomic<int> failures{0};
  std::vector<std::thread> threads;
  threads.reserve(8);
  for (int t = 0; t < 8; ++t) {
    // catid and failures are captured by reference, which holds because every thread is joined
    // before they go out of scope.
    threads.emplace_back([t, &catid, &failures] {
      for (int i = 0; i < 30; ++i) {
        IUnknown* object = nullptr;
        if (CoCreateInstance(CLSID_TestThing, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown,
                             reinterpret_cast<void**>(&object)) != S_OK) {
          ++failures;
          continue;
        }
        object->Release();
        if (t % 2 == 0) {
          CoFreeUnusedLibraries();
          continue;
        }
        ICatRegister* reg = nullptr;
        if (CoCreateInstance(CLSID_StdComponentCategoriesMgr, nullptr, 0x17, IID_ICatRegister,
                             reinterpret_cast<void**>(&reg)) != S_OK) {
          ++failures;
          continue;
        }
        // The call takes a pointer to non-const, so each round passes its own copy.
        CATID id = catid;
        // Four threads register the same category for the same class again and again, so repeating
        // it must also return S_OK.
        if (reg->RegisterClassImplCategories(CLSID_TestThing, 1, &id) != S_OK) ++failures;
        reg->Release();
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(failures.load(), 0);
  CoFreeUnusedLibraries();
}

}  // namespace
