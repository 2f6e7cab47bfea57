/*
 * Calls the module's register and unregister entry points and compares text dumps of the registry,
 * line by line, with what should be there. Each test holds a TempDir, which gives it a registry of
 * its own, so a test that needs the keys registers first. Parts of the dump are picked by line
 * prefix, and the expected class keys come from the shared class table. The last tests make the
 * registry impossible to create or write, and check that both entry points report it and that an
 * existing registration survives.
 */
#include <gtest/gtest.h>
#include <limits.h>
#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <set>

#include "comrt/com_ptr.h"
#include "comrt/typelib.h"
#include "tests/runtime/registrar/registry_dump.h"
#include "tests/server/module_under_test.h"
#include "tests/server/registry_lines.h"
#include "tests/support/read_only_media.h"
#include "tests/support/test_support.h"

namespace {

using vxtest::ActualClassKeys;
using vxtest::ClassRow;
using vxtest::Kind;
using vxtest::Lines;

const vxtest::ModuleUnderTest& Module() { return vxtest::ModuleUnderTest::Get(); }

std::string RealModulePath() { return vxtest::RealPath(VX_MODULE_PATH); }

// A string value's line as DumpUnder gives it.
std::string ValueLine(const std::string& key, const std::string& name, const std::string& text) {
  return key + " : " + name + " = sz:" + text;
}

// Pins this module's type library id, in the mixed case used for the class keys; the TypeLib key
// itself is expected in upper case.
Lines ExpectedClassKeys(const ClassRow& row, const std::string& modulePath) {
  return vxtest::ExpectedClassKeys(row, modulePath, "{7599AD07-D6DC-49a9-8EEF-1EFF4691A7FA}");
}

std::set<std::string> Members(REFCATID catid) { return vxtest::Members(catid, vxtest::Classes()); }

// Registers nothing itself, so that tests can also start from an empty registry.
class Registration : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(Module().Loaded()) << dlerror(); }
  vxtest::TempDir dir_;
};

TEST_F(Registration, WritesEveryServedClassExactly) {
  ASSERT_EQ(Module().registerServer(), S_OK);
  const std::string path = RealModulePath();
  for (const ClassRow& row : vxtest::Classes()) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(ActualClassKeys(row), ExpectedClassKeys(row, path));
  }
}

TEST_F(Registration, ExporterExtensionsAndThreadingModel) {
  ASSERT_EQ(Module().registerServer(), S_OK);
  for (const char* clsid :
       {"{9D8EF5CF-F475-47e5-A935-2826B41441FA}", "{9E87E2AE-FED8-4ac5-A989-922E36AEA505}"}) {
    // Found by exact text, case included; both ids must stay in the table with at least two
    // extensions, since row is used right after the loop.
    const ClassRow* row = nullptr;
    for (const ClassRow& r : vxtest::Classes()) {
      if (std::string(r.clsidText) == clsid) row = &r;
    }
    SCOPED_TRACE(row->name);
    const std::string g = std::string("CLSID\\") + clsid;
    const std::string extension = g + "\\Extension";
    const std::string server = g + "\\InprocServer32";
    const std::string first = row->extensions[0];
    const std::string second = row->extensions[1];
    // The first extension is the key's default value, the second a value whose name and text are
    // both the extension.
    EXPECT_EQ(vxtest::DumpUnder(extension), (Lines{extension, ValueLine(extension, "@", first),
                                                   ValueLine(extension, second, second)}));
    EXPECT_EQ(vxtest::DumpUnder(server), (Lines{server, ValueLine(server, "@", RealModulePath()),
                                                ValueLine(server, "ThreadingModel", "Apartment")}));
  }
}

TEST_F(Registration, CategoriesHoldExactlyTheFourCreatorsAndTheFourExporters) {
  ASSERT_EQ(Module().registerServer(), S_OK);
  EXPECT_EQ(Members(CATID_ImageImport),
            (std::set<std::string>{"BitmapImageImportCreator", "JpegImageImportCreator",
                                   "PngImageImportCreator", "TargaImageImportCreator"}));
  EXPECT_EQ(Members(CATID_ImageExport),
            (std::set<std::string>{"BitmapExport", "JpegExport", "PngExport", "TargaExport"}));
  // The " :" at the end limits the dump to the key's own values; the key's line and its subkeys do
  // not match.
  EXPECT_EQ(vxtest::DumpUnder("Component Categories\\{FF311C8B-4A74-4FB0-BCF6-9D8693AFAC98} :"),
            Lines{"Component Categories\\{FF311C8B-4A74-4FB0-BCF6-9D8693AFAC98} : 800 = sz:ZUZavez "
                  "Import Component Category"});
  EXPECT_EQ(vxtest::DumpUnder("Component Categories\\{BFB59942-68A7-4459-8092-F66CEB186B38} :"),
            Lines{"Component Categories\\{BFB59942-68A7-4459-8092-F66CEB186B38} : 800 = sz:ZUZavez "
                  "Export Component Category"});
}

TEST_F(Registration, PublishesTheProxyStubAndTheTypeLibrary) {
  ASSERT_EQ(Module().registerServer(), S_OK);
  const IID* iids[] = {&IID_IZUZavezImport, &IID_IZUZavezExportQuery, &IID_ITargaExportCtrl,
                       &IID_IPngExportCtrl, &IID_IJpegExportCtrl,     &IID_IBitmapExportCtrl,
                       &IID_IZUZavezExport, &IID_IZUZavezImportQuery, &IID_IZUZavezImportCreator};
  for (const IID* iid : iids) {
    // 38 characters for the braces, hyphens and 32 digits, plus the terminating zero.
    char16_t text[39];
    StringFromGUID2(*iid, text, 39);
    const std::string key = "Interface\\" + vxtest::Narrow(text) + "\\ProxyStubClsid32";
    SCOPED_TRACE(key);
    EXPECT_EQ(vxtest::DumpUnder(key),
              (Lines{key, key + " : @ = sz:{B8FAD912-576A-4EA6-99A1-E9637571D69A}"}));
  }
  const std::string ps = "CLSID\\{B8FAD912-576A-4EA6-99A1-E9637571D69A}\\InprocServer32";
  EXPECT_EQ(vxtest::DumpUnder(ps),
            (Lines{ps, ps + " : @ = sz:" + RealModulePath(), ps + " : ThreadingModel = sz:Both"}));
  const std::string tl = "TypeLib\\{7599AD07-D6DC-49A9-8EEF-1EFF4691A7FA}\\1.0\\0\\win64";
  EXPECT_EQ(vxtest::DumpUnder(tl), (Lines{tl, tl + " : @ = sz:" + RealModulePath()}));
}

TEST_F(Registration, TwiceLeavesOneCopy) {
  ASSERT_EQ(Module().registerServer(), S_OK);
  const auto once = vxtest::DumpRegistry();
  ASSERT_EQ(Module().registerServer(), S_OK);
  EXPECT_EQ(vxtest::DumpRegistry(), once);
}

TEST_F(Registration, UnregisterKeepsTheClassRootAndTheTypeLibrary) {
  ASSERT_EQ(Module().registerServer(), S_OK);
  ASSERT_EQ(Module().unregisterServer(), S_OK);
  Lines left;
  for (const std::string& line : vxtest::DumpRegistry()) {
    // rfind from position 0 matches only at the start of the line, so a line with TypeLib further
    // in, as in a key under CLSID, still counts as left over.
    if (line.rfind("TypeLib", 0) != 0) left.push_back(line);
  }
  // The category keys go with their last member; the proxy/stub's and classes' keys go.
  EXPECT_EQ(left, (Lines{"CLSID", "Component Categories", "Interface"}));
  EXPECT_FALSE(vxtest::DumpUnder("TypeLib\\{7599AD07").empty());
}

TEST_F(Registration, CategoryStaysWhileAnotherModulesClassImplementsIt) {
  ASSERT_EQ(Module().registerServer(), S_OK);
  comrt::ComPtr<ICatRegister> reg;
  ASSERT_EQ(CoCreateInstance(CLSID_StdComponentCategoriesMgr, nullptr, CLSCTX_ALL, IID_ICatRegister,
                             reg.PutVoid()),
            S_OK);
  // An id outside the module's table plays the other module's class, entered directly through the
  // categories manager.
  constexpr CLSID kForeign = comrt::MakeGuid("0D1E2F30-4152-6374-8596-A7B8C9DAEBFC");
  CATID catid = CATID_ImageImport;
  ASSERT_EQ(reg->RegisterClassImplCategories(kForeign, 1, &catid), S_OK);
  ASSERT_EQ(Module().unregisterServer(), S_OK);
  comrt::ComPtr<ICatInformation> info;
  ASSERT_EQ(reg.As(IID_ICatInformation, info), S_OK);
  comrt::ComPtr<IEnumGUID> members;
  ASSERT_EQ(info->EnumClassesOfCategories(1, &catid, 0, nullptr, members.Put()), S_OK);
  CLSID member{};
  ULONG fetched = 0;
  // The first Next must give the foreign class and the second find nothing, so the module's own
  // creators have left the category.
  ASSERT_EQ(members->Next(1, &member, &fetched), S_OK);
  EXPECT_EQ(member, kForeign);
  EXPECT_EQ(members->Next(1, &member, &fetched), S_FALSE);
  EXPECT_EQ(
      vxtest::DumpUnder("Component Categories\\{FF311C8B-4A74-4FB0-BCF6-9D8693AFAC98} :").size(),
      1u);
  EXPECT_TRUE(vxtest::DumpUnder("Component Categories\\{BFB59942").empty());
}

TEST_F(Registration, UnregisterOfAnEmptyRegistrySucceeds) {
  EXPECT_EQ(Module().unregisterServer(), S_OK);
  EXPECT_EQ(Module().unregisterServer(), S_OK);
}

TEST_F(Registration, ModulePathIsRealWhateverNameLoadedIt) {
  const auto link = dir_ / "link-to-module.so";
  std::filesystem::create_symlink(RealModulePath(), link);
  void* viaLink = dlopen(link.c_str(), RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(viaLink, nullptr) << dlerror();
  auto reg = reinterpret_cast<HRESULT (*)()>(dlsym(viaLink, "DllRegisterServer"));
  ASSERT_NE(reg, nullptr);
  ASSERT_EQ(reg(), S_OK);
  const std::string key = "CLSID\\{64A03EDB-59F1-419a-8060-AE908F954675}\\InprocServer32 : @";
  EXPECT_EQ(vxtest::DumpUnder(key), Lines{key + " = sz:" + RealModulePath()});
  dlclose(viaLink);
}

TEST_F(Registration, ModulePathWithAQuoteIsWrittenAsItIs) {
  // A copy of the module in a folder whose name the scripts must quote.
  const auto folder = dir_ / "it's here";
  std::filesystem::create_directory(folder);
  const auto copy = folder / "libvximgio.so";
  // A copy is a separate file, so it loads as a module of its own and must register its own path,
  // not the first one's.
  std::filesystem::copy_file(RealModulePath(), copy);
  void* module = dlopen(copy.c_str(), RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(module, nullptr) << dlerror();
  auto reg = reinterpret_cast<HRESULT (*)()>(dlsym(module, "DllRegisterServer"));
  ASSERT_NE(reg, nullptr);
  ASSERT_EQ(reg(), S_OK);
  // The temporary folder may itself lie behind a link, so the expected path is resolved too.
  char real[PATH_MAX];
  ASSERT_NE(realpath(copy.c_str(), real), nullptr);
  const std::string key = "CLSID\\{A35E8EF6-5E0C-4439-8466-C0F39BDCD5A3}\\InprocServer32 : @";
  // The scripts put the path between apostrophes, as in InprocServer32 = s '%MODULE%'; put in
  // unescaped, the one in "it's" would end the value early. The registry must hold it once, as in
  // the folder's name.
  EXPECT_EQ(vxtest::DumpUnder(key), Lines{key + " = sz:" + real});
  dlclose(module);
}

TEST_F(Registration, TypeLibraryLoadsFromTheModule) {
  comrt::ComPtr<ITypeLib> lib;
  ASSERT_EQ(LoadTypeLib(vxtest::Wide(RealModulePath()).c_str(), lib.Put()), S_OK);
  TLIBATTR* attr = nullptr;
  ASSERT_EQ(lib->GetLibAttr(&attr), S_OK);
  EXPECT_EQ(attr->guid, LIBID_vximgioLib);
  lib->ReleaseTLibAttr(attr);
  comrt::ComPtr<ITypeInfo> info;
  EXPECT_EQ(lib->GetTypeInfoOfGuid(IID_IJpegExportCtrl, info.Put()), S_OK);
}

}  // namespace

namespace {

TEST(RegistrationFailure, ARegistryThatCannotBeMadeFailsBothWays) {
  ASSERT_TRUE(Module().Loaded()) << dlerror();
  vxtest::TempDir dir;
  // A registry whose folder cannot be made: every write fails.
  vxtest::WriteFileBytes(dir / "file", {1});
  setenv("COMRT_REGISTRY", (dir / "file" / "registry.db").c_str(), 1);
  const HRESULT hr = Module().registerServer();
  EXPECT_TRUE(FAILED(hr)) << std::hex << hr;
  // Unregistering must not take a registry that cannot be made for an empty one, which succeeds;
  // it reports the same code as registering.
  EXPECT_EQ(Module().unregisterServer(), hr);
}

// 0 when both halves report that the registry cannot be written; the bits of those that did
// not otherwise.
int RegisterAndUnregisterOnAnUnwritableRegistry() {
  // Unregistering contributes 1 and registering 2, so 3 means that neither was refused as
  // expected. The language does not fix which of the two calls runs first.
  return (Module().unregisterServer() == E_ACCESSDENIED ? 0 : 1) |
         (Module().registerServer() == E_ACCESSDENIED ? 0 : 2);
}

// Runs body in a forked child and returns its exit status, 0 to 255, or -1 when the child did not
// exit normally. Output is flushed first so that the child does not inherit pending text, and
// _exit skips the exit handlers copied from the parent.
int InChild(int (*body)()) {
  std::fflush(nullptr);
  const pid_t child = fork();
  if (child == 0) _exit(body());
  int status = 0;
  return waitpid(child, &status, 0) == child && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(RegistrationFailure, AnUnwritableRegistryIsReportedAndKeepsTheRegistration) {
  ASSERT_TRUE(Module().Loaded()) << dlerror();
  struct Row {
    const char* medium;
    // The body's result, or kNoReadOnlyMount with the reason in *skip.
    int (*run)(const vxtest::TempDir& dir, std::string* skip);
  };
  const Row rows[] = {
      {"read-only mount",
       [](const vxtest::TempDir& dir, std::string* skip) {
         const int result =
             vxtest::RunWithReadOnlyFolder(dir.path(), RegisterAndUnregisterOnAnUnwritableRegistry);
         if (result == vxtest::kNoReadOnlyMount) *skip = vxtest::kNoReadOnlyMountReason;
         return result;
       }},
      {"immutable file",
       [](const vxtest::TempDir& dir, std::string* skip) {
         InChild([] { return 0; });  // forking lets this process's connection go
         vxtest::ImmutableFile immutable(dir / "registry.db");
         if (!immutable.Held()) {
           *skip = vxtest::ImmutableFile::kUnavailable;
           return vxtest::kNoReadOnlyMount;
         }
         // The child has exited before the return lets immutable be destroyed, so both attempts
         // meet the immutable file.
         return InChild(RegisterAndUnregisterOnAnUnwritableRegistry);
       }},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.medium);
    vxtest::TempDir dir;
    // Registered while the folder is still writable, so there is a registration for the refused
    // calls to damage.
    ASSERT_EQ(Module().registerServer(), S_OK);
    const auto registered = vxtest::DumpRegistry();
    std::string skip;
    const int result = row.run(dir, &skip);
    if (result == vxtest::kNoReadOnlyMount) {
      std::printf("skipped the %s: %s\n", row.medium, skip.c_str());
      // Goes on to the next medium; GTEST_SKIP would leave the test with the rest unchecked.
      continue;
    }
    EXPECT_EQ(result, 0);
    EXPECT_EQ(vxtest::DumpRegistry(), registered);
  }
}

}  // namespace
