// A host that knows only the published identities and slot orders loads the built module,
// imports the BMP corpus through the BMP creator and lets the module go.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

#include "comrt/base.h"
#include "comrt/bstr.h"
#include "comrt/unknown.h"
#include "tests/support/test_support.h"

// The importer interfaces as a host declares them from their published layout. They stay
// outside an anonymous namespace: there the compiler may assume no other class implements them
// and call the pure declarations directly.
namespace host {
struct HostImport : IUnknown {
  virtual HRESULT GetWidth(LONG* width) = 0;
  virtual HRESULT GetHeight(LONG* height) = 0;
  virtual HRESULT GetDimensions(LONG* width, LONG* height) = 0;
  virtual HRESULT GetAlphaDeep(LONG* alphaDeep) = 0;
  virtual HRESULT Import(BYTE* pData, LONG dataSize) = 0;
};
struct HostImportCreator : IUnknown {
  virtual HRESULT Create(BSTR fileName, HostImport** ppImage) = 0;
};
}  // namespace host

namespace {

namespace fs = std::filesystem;
using host::HostImport;
using host::HostImportCreator;

constexpr CLSID kBitmapCreator = comrt::MakeGuid("64A03EDB-59F1-419A-8060-AE908F954675");
constexpr IID kImportCreatorIid = comrt::MakeGuid("859BE7F3-C4D4-49F1-90A6-008FDD724DB1");
constexpr IID kImportIid = comrt::MakeGuid("B8FAD912-576A-4EA6-99A1-E9637571D69A");

using GetClassObjectFn = HRESULT (*)(REFCLSID, REFIID, void**);
using CanUnloadNowFn = HRESULT (*)();

class BmpModuleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    module_ = dlopen(VX_MODULE_PATH, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(module_, nullptr) << dlerror();
    getClassObject_ = reinterpret_cast<GetClassObjectFn>(dlsym(module_, "DllGetClassObject"));
    canUnloadNow_ = reinterpret_cast<CanUnloadNowFn>(dlsym(module_, "DllCanUnloadNow"));
    ASSERT_NE(getClassObject_, nullptr);
    ASSERT_NE(canUnloadNow_, nullptr);
  }
  void TearDown() override {
    if (module_ != nullptr) dlclose(module_);
  }

  void* module_ = nullptr;
  GetClassObjectFn getClassObject_ = nullptr;
  CanUnloadNowFn canUnloadNow_ = nullptr;
};

TEST_F(BmpModuleTest, ImportsTheCorpusThroughTheClassFactory) {
  const fs::path corpus = vxtest::CorpusDir();
  if (corpus.empty()) GTEST_SKIP() << "no corpus";
  IClassFactory* factory = nullptr;
  ASSERT_EQ(getClassObject_(kBitmapCreator, IID_IClassFactory, reinterpret_cast<void**>(&factory)),
            S_OK);
  HostImportCreator* creator = nullptr;
  ASSERT_EQ(factory->CreateInstance(nullptr, kImportCreatorIid, reinterpret_cast<void**>(&creator)),
            S_OK);
  factory->Release();                   // the module may keep its class object cached
  EXPECT_EQ(canUnloadNow_(), S_FALSE);  // the creator is alive

  const auto references = vxtest::LoadReferences("rules");
  int imported = 0;
  for (const auto& [key, ref] : references) {
    if (!key.starts_with("bmp/") || !ref.readable) continue;
    SCOPED_TRACE(key);
    comrt::Bstr name(vxtest::Wide(corpus / key));
    HostImport* image = nullptr;
    ASSERT_EQ(creator->Create(name.Get(), &image), S_OK);
    IUnknown* again = nullptr;
    EXPECT_EQ(image->QueryInterface(kImportIid, reinterpret_cast<void**>(&again)), S_OK);
    EXPECT_EQ(again, image);
    EXPECT_EQ(again->Release(), 1u);
    LONG width = 0;
    LONG height = 0;
    ASSERT_EQ(image->GetDimensions(&width, &height), S_OK);
    EXPECT_EQ(width, ref.width);
    EXPECT_EQ(height, ref.height);
    std::vector<BYTE> buffer(static_cast<size_t>(width) * static_cast<size_t>(height) * 4);
    EXPECT_EQ(image->Import(buffer.data(), static_cast<LONG>(buffer.size())), S_OK);
    EXPECT_EQ(vxtest::Sha256Hex(buffer.data(), buffer.size()), ref.sha256);
    EXPECT_EQ(image->Release(), 0u);
    ++imported;
  }
  EXPECT_GT(imported, 50);

  HostImport* untouched = reinterpret_cast<HostImport*>(0xdeadbeef);
  comrt::Bstr missing(vxtest::Wide(corpus / "bmp" / "missing.bmp"));
  EXPECT_EQ(creator->Create(missing.Get(), &untouched), E_FAIL);
  EXPECT_EQ(untouched, reinterpret_cast<HostImport*>(0xdeadbeef));

  EXPECT_EQ(creator->Release(), 0u);
  EXPECT_EQ(canUnloadNow_(), S_OK);
}

}  // namespace
