// A format module in one registry with libvximgio, as hosts meet it: the suite's fixture that
// registers both and creates the queries, and the fresh host process that tells what another
// host would find. Needs VX_MODULE_PATH, VX_REGSVR_PATH and FORMATS_HOST.
#pragma once

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "comrt/com_ptr.h"
#include "tests/pages/page_test_support.h"
#include "tests/support/test_support.h"
#include "vximgio/vximgio.h"

namespace moduletest {

using comrt::ComPtr;

// libvximgio's four formats alone, in the queries' order.
inline constexpr char16_t kFourImports[] =
    u"Image files (*.png;*.bmp;*.dib;*.jpg;*.jpeg;*.tga;)|*.png;*.bmp;*.dib;*.jpg;*.jpeg;*.tga;|"
    u"PNG Files (*.png)|*.png|Windows Bitmap Files (*.bmp;*.dib)|*.bmp;*.dib|"
    u"JPEG Files (*.jpg;*.jpeg)|*.jpg;*.jpeg|Targa Files (*.tga)|*.tga|";
inline constexpr char16_t kFourExports[] =
    u"Targa Files (*.tga)|*.tga|PNG Files (*.png)|*.png|"
    u"Windows Bitmap Files (*.bmp;*.dib)|*.bmp;*.dib|JPEG Files (*.jpg;*.jpeg)|*.jpg;*.jpeg|";

// One of a module's entry points, the module loaded for the call alone.
inline HRESULT CallEntry(const char* path, const char* entry) {
  void* module = dlopen(path, RTLD_NOW | RTLD_LOCAL);
  if (module == nullptr) return E_FAIL;
  auto call = reinterpret_cast<HRESULT (*)()>(dlsym(module, entry));
  const HRESULT hr = call != nullptr ? call() : E_FAIL;
  dlclose(module);
  return hr;
}

// What formats_host, a process of its own, finds: the two filter strings and the members of
// the two categories, a line each.
inline std::vector<std::string> FreshHostView() {
  std::string out;
  EXPECT_EQ(vxtest::RunCommand(std::string("'") + FORMATS_HOST + "'", &out), 0);
  std::vector<std::string> lines;
  std::istringstream in(out);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

inline std::string Text(REFCLSID clsid) {
  OLECHAR text[40];
  StringFromGUID2(clsid, text, 40);
  return pagetest::Narrow(text);
}

// comrt-regsvr with its options ("" or "-u ") on one module.
inline bool Regsvr(const std::string& options, const char* module) {
  return vxtest::RunCommand(std::string("'") + VX_REGSVR_PATH + "' " + options + "'" + module +
                            "'") == 0;
}

// One registry for the suite with libvximgio and the module a derived fixture registers in its
// SetUpTestSuite; the queries build their lists from it once.
class BesideTheFirstModule : public ::testing::Test {
 protected:
  static void RegisterWith(const char* module) {
    registry_ = new vxtest::TempDir();
    registered_ = CallEntry(VX_MODULE_PATH, "DllRegisterServer") == S_OK &&
                  CallEntry(module, "DllRegisterServer") == S_OK;
  }
  static void TearDownTestSuite() {
    delete registry_;
    registry_ = nullptr;
  }
  void SetUp() override {
    ASSERT_TRUE(registered_);
    ASSERT_EQ(CoCreateInstance(CLSID_ImageImportQuery, nullptr, CLSCTX_INPROC_SERVER,
                               IID_IZUZavezImportQuery, importQuery_.PutVoid()),
              S_OK);
    ASSERT_EQ(CoCreateInstance(CLSID_ImageExportQuery, nullptr, CLSCTX_INPROC_SERVER,
                               IID_IZUZavezExportQuery, exportQuery_.PutVoid()),
              S_OK);
  }
  // Files go beside the suite's registry: another TempDir would point the runtime elsewhere.
  static std::filesystem::path File(const std::string& name) { return registry_->path() / name; }
  static std::u16string Path(const std::string& name) { return vxtest::Wide(File(name)); }
  // The exporter at a filter index with the storage's settings, and its settings interface.
  template <class Settings>
  ComPtr<Settings> Exporter(LONG index, const IID& iid, IStorage* storage,
                            ComPtr<IZUZavezExport>& exporter) {
    ComPtr<Settings> settings;
    EXPECT_EQ(exportQuery_->GetExportObject(nullptr, index, storage, exporter.Put()), S_OK);
    if (exporter) {
      EXPECT_EQ(exporter->QueryInterface(iid, settings.PutVoid()), S_OK);
    }
    return settings;
  }

  inline static vxtest::TempDir* registry_ = nullptr;
  inline static bool registered_ = false;
  ComPtr<IZUZavezImportQuery> importQuery_;
  ComPtr<IZUZavezExportQuery> exportQuery_;
};

}  // namespace moduletest
