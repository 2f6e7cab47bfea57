// A host's view of the two query objects: a fresh registry filled by the module's own
// registration, classes created through the runtime, settings in a storage file.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <vector>

#include "comrt/bstr.h"
#include "comrt/com.h"
#include "comrt/com_ptr.h"
#include "comrt/storage.h"
#include "tests/support/test_support.h"
#include "vximgio/vximgio.h"

namespace {

using comrt::Bstr;
using comrt::ComPtr;

// Registers the built module into the current (test's own) registry.
void RegisterModule() {
  // RTLD_NOW binds the module's functions at load time, so a missing one fails here with the
  // dlerror text and not in a later call.
  void* module = dlopen(VX_MODULE_PATH, RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(module, nullptr) << dlerror();
  auto reg = reinterpret_cast<HRESULT (*)()>(dlsym(module, "DllRegisterServer"));
  ASSERT_NE(reg, nullptr);
  ASSERT_EQ(reg(), S_OK);
  dlclose(module);
}

// Failure is recorded with EXPECT_EQ because the ASSERT macros return void, which a function with
// a result cannot do; the caller has to check for an empty pointer.
template <class I>
ComPtr<I> Create(const CLSID& clsid, const IID& iid) {
  ComPtr<I> object;
  EXPECT_EQ(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, iid, object.PutVoid()), S_OK);
  return object;
}

class Queries : public ::testing::Test {
 protected:
  void SetUp() override {
    // Must come first: CoCreateInstance finds the classes through the registration made here.
    RegisterModule();
    importQuery = Create<IZUZavezImportQuery>(CLSID_ImageImportQuery, IID_IZUZavezImportQuery);
    exportQuery = Create<IZUZavezExportQuery>(CLSID_ImageExportQuery, IID_IZUZavezExportQuery);
    // A fatal failure in SetUp keeps the test body from running, so no test dereferences an empty
    // query pointer.
    ASSERT_TRUE(importQuery && exportQuery);
  }
  vxtest::TempDir dir;
  ComPtr<IZUZavezImportQuery> importQuery;
  ComPtr<IZUZavezExportQuery> exportQuery;
};

// The categories manager enumerates members in the order of their class identifiers:
// PNG (393D…), Bitmap (64A0…), JPEG (8070… / 9E87…), Targa (B160… / 1A21… first for export).
TEST_F(Queries, FilterStringsOfTheRegisteredFormats) {
  Bstr filter;
  ASSERT_EQ(importQuery->GetImportFilterString(filter.Put()), S_OK);
  // Entries are pairs of description and pattern, each closed by a bar. Only the import string
  // opens with a combined entry, and its description keeps a semicolon after the last pattern.
  EXPECT_EQ(
      filter.View(),
      u"Image files (*.png;*.bmp;*.dib;*.jpg;*.jpeg;*.tga;)|*.png;*.bmp;*.dib;*.jpg;*.jpeg;*.tga;|"
      u"PNG Files (*.png)|*.png|Windows Bitmap Files (*.bmp;*.dib)|*.bmp;*.dib|"
      u"JPEG Files (*.jpg;*.jpeg)|*.jpg;*.jpeg|Targa Files (*.tga)|*.tga|");
  ASSERT_EQ(exportQuery->GetExportFilterString(filter.Put()), S_OK);
  EXPECT_EQ(filter.View(),
            u"Targa Files (*.tga)|*.tga|PNG Files (*.png)|*.png|Windows Bitmap Files "
            u"(*.bmp;*.dib)|*.bmp;*.dib|"
            u"JPEG Files (*.jpg;*.jpeg)|*.jpg;*.jpeg|");
}

TEST_F(Queries, ImportsCorpusFilesByTheirExtension) {
  const auto corpus = vxtest::CorpusDir();
  if (corpus.empty()) GTEST_SKIP() << "no corpus";
  const auto references = vxtest::LoadReferences();
  // One file for each format; the string is both the path below the corpus and the key of its
  // reference.
  for (const char* file : {"bmp/bmpsuite/g/rgb24.bmp", "png/pngsuite/basn6a08.png",
                           "tga/truevision/ctc24.tga", "jpeg/libjpeg-turbo/testorig.jpg"}) {
    SCOPED_TRACE(file);
    Bstr name(vxtest::Wide(corpus / file));
    ComPtr<IZUZavezImport> image;
    ASSERT_EQ(importQuery->GetImportObject(name.Get(), 0, image.Put()), S_OK);
    LONG width = 0, height = 0;
    image->GetDimensions(&width, &height);
    // Four bytes per pixel; widening the first factor makes the whole product a size_t.
    std::vector<BYTE> pixels(static_cast<size_t>(width) * height * 4);
    ASSERT_EQ(image->Import(pixels.data(), static_cast<LONG>(pixels.size())), S_OK);
    const auto it = references.find(file);
    ASSERT_NE(it, references.end());
    EXPECT_EQ(vxtest::Sha256Hex(pixels.data(), pixels.size()), it->second.sha256);
  }
}

// Settings saved into a storage file by one process are what another process's exporter loads.
TEST_F(Queries, SettingsSavedByOneProcessLoadInAnother) {
  // Built before the fork, so parent and child name the same file.
  const std::u16string path = vxtest::Wide(dir / "settings.db");
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // Stays 1 unless every step up to Commit succeeds. The exit code carries the result because a
    // gtest failure recorded in the child would not reach the parent.
    int status = 1;
    {
      // The inner block releases these pointers before _exit, which runs no destructors.
      ComPtr<IStorage> storage;
      ComPtr<IZUZavezExport> exporter;
      ComPtr<IJpegExportCtrl> jpeg;
      ComPtr<IPersistStream> persist;
      ComPtr<IStream> stream;
      Bstr name(u"x.jpg");
      if (ComrtStgCreateStorageFile(path.c_str(), STGM_READWRITE | STGM_TRANSACTED,
                                    storage.Put()) == S_OK &&
          exportQuery->GetExportObject(name.Get(), -1, nullptr, exporter.Put()) == S_OK &&
          exporter->QueryInterface(IID_IJpegExportCtrl, jpeg.PutVoid()) == S_OK &&
          jpeg->put_Quality(42) == S_OK &&
          exporter->QueryInterface(IID_IPersistStream, persist.PutVoid()) == S_OK &&
          storage->CreateStream(u"9E87E2AE-FED8-4AC5-A989-922E36", 0x1011, 0, 0, stream.Put()) ==
              S_OK &&
          persist->Save(stream.Get(), TRUE) == S_OK) {
        // The storage is transacted, so the saved stream becomes permanent only with Commit; the
        // stream is let go before that.
        stream.Reset();
        status = storage->Commit(STGC_DEFAULT) == S_OK ? 0 : 1;
      }
    }
    // Ends the child here; returning would take it into the fixture's teardown and the rest of the
    // test run.
    _exit(status);
  }
  int status = -1;
  // Waiting first guarantees that the child has finished with the file before it is opened below.
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

  ComPtr<IStorage> storage;
  ASSERT_EQ(ComrtStgOpenStorageFile(path.c_str(), STGM_READWRITE | STGM_TRANSACTED, storage.Put()),
            S_OK);
  Bstr name(u"photo.jpeg");
  ComPtr<IZUZavezExport> exporter;
  // Only the storage is passed, so the exporter has to find the stream with the settings itself.
  // The file name differs from the child's and plays no part in that.
  ASSERT_EQ(exportQuery->GetExportObject(name.Get(), -1, storage.Get(), exporter.Put()), S_OK);
  ComPtr<IJpegExportCtrl> jpeg;
  ASSERT_EQ(exporter->QueryInterface(IID_IJpegExportCtrl, jpeg.PutVoid()), S_OK);
  BYTE quality = 0;
  jpeg->get_Quality(&quality);
  // 42 is not the default of 75 checked below, so it can only have come from the storage.
  EXPECT_EQ(quality, 42);
  // Without the storage the exporter keeps its defaults.
  ASSERT_EQ(exportQuery->GetExportObject(name.Get(), -1, nullptr, exporter.Put()), S_OK);
  ASSERT_EQ(exporter->QueryInterface(IID_IJpegExportCtrl, jpeg.PutVoid()), S_OK);
  jpeg->get_Quality(&quality);
  // The variable still held 42, so a getter that wrote nothing would fail here too.
  EXPECT_EQ(quality, 75);
}

}  // namespace
