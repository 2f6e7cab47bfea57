/*
 * Eight threads each run 50 rounds against one loaded module, making a factory and a creator of
 * their own and opening one small bitmap through a creator they share. Failures are only counted
 * in the threads and judged after the join. The module's unload answer then shows whether a
 * reference was left behind.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "comrt/bstr.h"
#include "comrt/com_ptr.h"
#include "tests/server/module_under_test.h"
#include "tests/support/test_support.h"

namespace {

using comrt::ComPtr;

// Many threads make class objects, creators and importer objects at once and release them;
// the counts must come back to zero and every creation must succeed.
TEST(ConcurrentCreation, CreatorsAndImportersOnManyThreads) {
  const auto& module = vxtest::ModuleUnderTest::Get();
  ASSERT_TRUE(module.Loaded()) << dlerror();
  vxtest::TempDir dir;
  const auto file = dir / "tiny.bmp";
  vxtest::WriteFileBytes(file, vxtest::TinyBitmap());
  const std::u16string name = vxtest::Wide(file);
  std::vector<ComPtr<IZUZavezImportCreator>> shared(1);
  {
    // The factory is released at the end of this block, leaving the shared creator as the only
    // object held here.
    ComPtr<IClassFactory> factory;
    ASSERT_EQ(
        module.getClassObject(CLSID_BitmapImageImportCreator, IID_IClassFactory, factory.PutVoid()),
        S_OK);
    ASSERT_EQ(factory->CreateInstance(nullptr, IID_IZUZavezImportCreator, shared[0].PutVoid()),
              S_OK);
  }
  std::atomic<int> failures{0};
  std::vector<std::thread> threads;
  threads.reserve(8);
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < 50; ++i) {
        ComPtr<IClassFactory> factory;
        // Neighbouring threads ask for different classes in the same round: at i = 0, thread 0
        // takes the bitmap creator and thread 1 the PNG one.
        const CLSID& clsid =
            (t + i) % 2 == 0 ? CLSID_BitmapImageImportCreator : CLSID_PngImageImportCreator;
        if (module.getClassObject(clsid, IID_IClassFactory, factory.PutVoid()) != S_OK) {
          ++failures;
          continue;
        }
        ComPtr<IZUZavezImportCreator> creator;
        if (factory->CreateInstance(nullptr, IID_IZUZavezImportCreator, creator.PutVoid()) != S_OK)
          ++failures;
        // The shared creator is used from every thread, as the free-threaded model allows.
        comrt::Bstr bstr(name);
        ComPtr<IZUZavezImport> importer;
        if (shared[0]->Create(bstr.Get(), importer.Put()) != S_OK) {
          ++failures;
          continue;
        }
        ComPtr<IUnknown> marshal;
        if (importer->QueryInterface(IID_IMarshal, marshal.PutVoid()) != S_OK) ++failures;
        LONG width = 0;
        if (importer->GetWidth(&width) != S_OK || width != 2) ++failures;
      }
    });
  }
  // The threads use this function's locals by reference, so they must end before it goes on.
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(failures.load(), 0);
  // The shared creator still holds the module; releasing it must turn the answer to S_OK.
  EXPECT_EQ(module.canUnloadNow(), S_FALSE);
  shared[0].Reset();
  EXPECT_EQ(module.canUnloadNow(), S_OK);
}

}  // namespace
