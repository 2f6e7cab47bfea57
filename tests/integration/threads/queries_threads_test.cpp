// Both query objects used from many threads at once, as their free-threaded model allows: the
// first constructions race to build the shared format lists, and every later call reads them.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "comrt/bstr.h"
#include "comrt/com.h"
#include "comrt/com_ptr.h"
#include "tests/support/test_support.h"
#include "vximgio/vximgio.h"

namespace {

using comrt::Bstr;
using comrt::ComPtr;

TEST(QueriesOnManyThreads, ConstructAndQueryConcurrently) {
  vxtest::TempDir dir;
  void* module = dlopen(VX_MODULE_PATH, RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(module, nullptr) << dlerror();
  auto reg = reinterpret_cast<HRESULT (*)()>(dlsym(module, "DllRegisterServer"));
  // Registration comes before the threads start, since CoCreateInstance finds the classes through
  // the registry.
  ASSERT_EQ(reg(), S_OK);
  const auto picture = dir / "tiny.bmp";
  // A 2 x 1 24-bit bitmap.
  vxtest::WriteFileBytes(picture,
                         {'B', 'M', 62, 0, 0, 0, 0, 0,  0, 0, 54, 0, 0, 0, 40, 0, 0, 0, 2, 0, 0,
                          0,   1,   0,  0, 0, 1, 0, 24, 0, 0, 0,  0, 0, 8, 0,  0, 0, 0, 0, 0, 0,
                          0,   0,   0,  0, 0, 0, 0, 0,  0, 0, 0,  0, 1, 2, 3,  4, 5, 6, 0, 0});
  const std::u16string name = vxtest::Wide(picture);

  // The workers only count their failures; the main thread judges the total once they are joined.
  std::atomic<int> failures{0};
  std::vector<std::thread> threads;
  threads.reserve(8);
  for (int t = 0; t < 8; ++t) {
    // Capturing by reference is sound because the threads are joined before the locals they use go
    // out of scope.
    threads.emplace_back([&] {
      CoInitializeEx(nullptr, COINIT_MULTITHREADED);
      // The interface pointers live inside the loop body, so each thread has released its objects
      // before it calls CoUninitialize.
      for (int i = 0; i < 20; ++i) {
        ComPtr<IZUZavezImportQuery> importQuery;
        ComPtr<IZUZavezExportQuery> exportQuery;
        if (CoCreateInstance(CLSID_ImageImportQuery, nullptr, CLSCTX_INPROC_SERVER,
                             IID_IZUZavezImportQuery, importQuery.PutVoid()) != S_OK ||
            CoCreateInstance(CLSID_ImageExportQuery, nullptr, CLSCTX_INPROC_SERVER,
                             IID_IZUZavezExportQuery, exportQuery.PutVoid()) != S_OK) {
          ++failures;
          // Without both objects the calls below would go through null pointers.
          continue;
        }
        Bstr filter;
        // The exact length makes a partly built format list show up as a failure, which a check
        // for S_OK alone would miss.
        if (importQuery->GetImportFilterString(filter.Put()) != S_OK || filter.Length() != 226)
          ++failures;  // the four own formats
        if (exportQuery->GetExportFilterString(filter.Put()) != S_OK) ++failures;
        Bstr file(name);
        ComPtr<IZUZavezImport> image;
        // Two pixels of four bytes. The file's row 1 2 3, 4 5 6 becomes 1 2 3 255, 4 5 6 255, so
        // byte 0 shows the first blue sample and byte 7 the opaque alpha filled in for the second
        // pixel.
        BYTE pixels[8] = {};
        if (importQuery->GetImportObject(file.Get(), 0, image.Put()) != S_OK ||
            image->Import(pixels, sizeof pixels) != S_OK || pixels[0] != 1 || pixels[7] != 255) {
          ++failures;
        }
        ComPtr<IZUZavezExport> exporter;
        Bstr out(u"out.png");
        if (exportQuery->GetExportObject(out.Get(), -1, nullptr, exporter.Put()) != S_OK)
          ++failures;
      }
      CoUninitialize();
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(failures.load(), 0);
  // The test's handle keeps the module loaded until every thread has finished with its code.
  dlclose(module);
}

}  // namespace
