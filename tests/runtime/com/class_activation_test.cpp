/*
 * Exercises in-process class activation from registry entry to loaded module to object, and the
 * unloading that follows. Most tests write a class's InprocServer32 path, activate it with
 * CoCreateInstance or CoGetClassObject, and compare the result code and the output pointer. A
 * probe asks the dynamic loader whether the server module is still mapped, which shows when
 * CoFreeUnusedLibraries may drop it. The fixture makes that call after the test body too, once
 * local interface pointers are gone. A separate test covers the per-thread count of COM
 * initialization.
 */
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <thread>

#include "comrt/com.h"
#include "comrt/com_ptr.h"
#include "tests/runtime/com/com_test_util.h"
#include "tests/runtime/com/server_module/test_server.h"
#include "tests/support/test_support.h"

using comtest::GuidText;
using comtest::SetDefault;

namespace {

const std::filesystem::path kServer = TEST_SERVER_PATH;
const std::filesystem::path kNoEntry = TEST_NO_ENTRY_PATH;

// RTLD_NOLOAD yields a handle only if the module is already mapped, so the probe does not load it.
// A successful probe still adds a loader reference, and without the dlclose the module would stay
// loaded and spoil later checks.
bool ServerLoaded() {
  void* handle = dlopen(kServer.c_str(), RTLD_NOW | RTLD_NOLOAD);
  if (handle != nullptr) dlclose(handle);
  return handle != nullptr;
}

bool RegisterServer(REFCLSID clsid, const std::string& path, DWORD type = REG_SZ) {
  return SetDefault(u"CLSID\\" + GuidText(clsid) + u"\\InprocServer32", vxtest::Wide(path), type);
}

class ClassActivationTest : public ::testing::Test {
 protected:
  // Runs after the body's local pointers are released and before dir_ is destroyed, so idle
  // modules can be dropped while files in the directory still exist.
  void TearDown() override { CoFreeUnusedLibraries(); }
  vxtest::TempDir dir_;
};

TEST_F(ClassActivationTest, CreatesThroughEveryContextThatIncludesInprocServer) {
  ASSERT_TRUE(RegisterServer(CLSID_TestThing, kServer.string()));
  struct Row {
    DWORD context;
    HRESULT hr;
  } rows[] = {
      {CLSCTX_INPROC_SERVER, S_OK},
      {CLSCTX_ALL, S_OK},
      {CLSCTX_SERVER, S_OK},
      {CLSCTX_INPROC, S_OK},
      {0x17, S_OK},
      {CLSCTX_LOCAL_SERVER, REGDB_E_CLASSNOTREG},
      {CLSCTX_INPROC_HANDLER, REGDB_E_CLASSNOTREG},
      {0, REGDB_E_CLASSNOTREG},
  };
  // What decides a row is whether its context includes CLSCTX_INPROC_SERVER (0x1): 0x17 does,
  // while the local server and handler flags alone do not, even though the class is registered.
  for (const Row& row : rows) {
    SCOPED_TRACE(row.context);
    void* object = reinterpret_cast<void*>(uintptr_t{0xDEADBEEF});
    EXPECT_EQ(CoCreateInstance(CLSID_TestThing, nullptr, row.context, IID_IUnknown, &object),
              row.hr);
    if (SUCCEEDED(row.hr)) {
      ASSERT_NE(object, nullptr);
      // A count of 0 shows that the caller held the sole reference, so activation kept none of its
      // own.
      EXPECT_EQ(static_cast<IUnknown*>(object)->Release(), 0u);
    } else {
      EXPECT_EQ(object, nullptr);
    }
  }
}

TEST_F(ClassActivationTest, FailureCodes) {
  ASSERT_TRUE(RegisterServer(CLSID_TestThing, (dir_ / "missing.so").string()));
  ASSERT_TRUE(RegisterServer(CLSID_TestOther, kNoEntry.string()));
  const CLSID keyOnly = comrt::MakeGuid("6B1E2C3A-0003-4F00-9A00-00000000A003");
  // The class key exists with a name but no server subkey, and this must give the same code as a
  // class that is wholly unknown.
  ASSERT_TRUE(SetDefault(u"CLSID\\" + GuidText(keyOnly), u"Class without a server"));
  const CLSID unknown = comrt::MakeGuid("6B1E2C3A-0004-4F00-9A00-00000000A004");
  struct Row {
    const char* what;
    const CLSID* clsid;
    HRESULT hr;
  } rows[] = {
      {"missing module", &CLSID_TestThing, CO_E_DLLNOTFOUND},
      {"no entry point", &CLSID_TestOther, CO_E_ERRORINDLL},
      {"no InprocServer32", &keyOnly, REGDB_E_CLASSNOTREG},
      {"unknown class", &unknown, REGDB_E_CLASSNOTREG},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    comrt::ComPtr<IUnknown> object;
    EXPECT_EQ(
        CoCreateInstance(*row.clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, object.PutVoid()),
        row.hr);
    EXPECT_FALSE(object);
  }
  // The class is still registered to the missing module here, so E_INVALIDARG instead of
  // CO_E_DLLNOTFOUND shows that the output pointer is checked before any load.
  EXPECT_EQ(CoCreateInstance(CLSID_TestThing, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, nullptr),
            E_INVALIDARG);
  EXPECT_EQ(
      CoGetClassObject(CLSID_TestThing, CLSCTX_INPROC_SERVER, nullptr, IID_IClassFactory, nullptr),
      E_INVALIDARG);
}

TEST_F(ClassActivationTest, AggregationRefusalAndInterfaceFailurePassThrough) {
  ASSERT_TRUE(RegisterServer(CLSID_TestThing, kServer.string()));
  comrt::ComPtr<IUnknown> outer;
  ASSERT_EQ(CoCreateInstance(CLSID_TestThing, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown,
                             outer.PutVoid()),
            S_OK);
  void* inner = reinterpret_cast<void*>(uintptr_t{0xDEADBEEF});
  EXPECT_EQ(
      CoCreateInstance(CLSID_TestThing, outer.Get(), CLSCTX_INPROC_SERVER, IID_IUnknown, &inner),
      CLASS_E_NOAGGREGATION);
  EXPECT_EQ(inner, nullptr);
  EXPECT_EQ(
      CoCreateInstance(CLSID_TestThing, nullptr, CLSCTX_INPROC_SERVER, IID_IClassFactory, &inner),
      E_NOINTERFACE);
  EXPECT_EQ(inner, nullptr);
}

// A symbolic link, a relative name and the real path all reach one loaded copy: the class
// objects, statics of the module, are the same objects.
TEST_F(ClassActivationTest, OneCopyWhateverNameReachesIt) {
  const std::filesystem::path link = dir_ / "linked_server.so";
  std::filesystem::create_symlink(kServer, link);
  const std::filesystem::path relative = std::filesystem::relative(kServer);
  // dlopen treats a name with a slash as a path and searches the library directories for one
  // without, so the relative name must contain a slash.
  ASSERT_NE(relative.string().find('/'), std::string::npos);
  const CLSID third = comrt::MakeGuid("6B1E2C3A-0005-4F00-9A00-00000000A005");
  ASSERT_TRUE(RegisterServer(CLSID_TestThing, kServer.string()));
  ASSERT_TRUE(RegisterServer(third, link.string()));

  comrt::ComPtr<IClassFactory> direct, throughLink, throughRelative;
  ASSERT_EQ(CoGetClassObject(CLSID_TestThing, CLSCTX_INPROC_SERVER, nullptr, IID_IClassFactory,
                             direct.PutVoid()),
            S_OK);
  // The module serves CLSID_TestThing only under its own identity; the third class id
  // reaches the module but is not one of its classes.
  EXPECT_EQ(CoGetClassObject(third, CLSCTX_INPROC_SERVER, nullptr, IID_IClassFactory,
                             throughLink.PutVoid()),
            CLASS_E_CLASSNOTAVAILABLE);
  // Overwrites the path of a class whose module is already loaded, so this activation goes through
  // the link name while direct still holds the first class object.
  ASSERT_TRUE(RegisterServer(CLSID_TestThing, link.string()));
  ASSERT_EQ(CoGetClassObject(CLSID_TestThing, CLSCTX_INPROC_SERVER, nullptr, IID_IClassFactory,
                             throughLink.PutVoid()),
            S_OK);
  ASSERT_TRUE(RegisterServer(CLSID_TestThing, relative.string()));
  ASSERT_EQ(CoGetClassObject(CLSID_TestThing, CLSCTX_INPROC_SERVER, nullptr, IID_IClassFactory,
                             throughRelative.PutVoid()),
            S_OK);
  EXPECT_EQ(direct.Get(), throughLink.Get());
  EXPECT_EQ(direct.Get(), throughRelative.Get());
  // The class objects live inside the module, so these references must go before it can be
  // unloaded; releasing them afterwards would call into unmapped code.
  direct.Reset();
  throughLink.Reset();
  throughRelative.Reset();
  CoFreeUnusedLibraries();
  EXPECT_FALSE(ServerLoaded());  // the other names left no load reference behind
}

TEST_F(ClassActivationTest, ExpandableServerPath) {
  setenv("VX_TEST_SERVER_DIR", kServer.parent_path().c_str(), 1);
  // The REG_EXPAND_SZ type asks for the variable to be expanded, which gives back the full path of
  // kServer. The variable must be set when the activation happens.
  ASSERT_TRUE(RegisterServer(CLSID_TestThing, "%VX_TEST_SERVER_DIR%/" + kServer.filename().string(),
                             REG_EXPAND_SZ));
  comrt::ComPtr<IUnknown> object;
  EXPECT_EQ(CoCreateInstance(CLSID_TestThing, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown,
                             object.PutVoid()),
            S_OK);
  unsetenv("VX_TEST_SERVER_DIR");
}

TEST_F(ClassActivationTest, FreeUnusedLibrariesUnloadsOnlyIdleModules) {
  ASSERT_TRUE(RegisterServer(CLSID_TestThing, kServer.string()));
  comrt::ComPtr<IUnknown> object;
  ASSERT_EQ(CoCreateInstance(CLSID_TestThing, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown,
                             object.PutVoid()),
            S_OK);
  CoFreeUnusedLibraries();
  EXPECT_TRUE(ServerLoaded());  // an object lives

  comrt::ComPtr<IClassFactory> factory;
  ASSERT_EQ(CoGetClassObject(CLSID_TestThing, CLSCTX_INPROC_SERVER, nullptr, IID_IClassFactory,
                             factory.PutVoid()),
            S_OK);
  object.Reset();
  // The lock is taken before the factory is released, so the module has no idle moment between the
  // two. After the release the lock is all that should keep it loaded.
  ASSERT_EQ(factory->LockServer(TRUE), S_OK);
  factory.Reset();
  CoFreeUnusedLibraries();
  EXPECT_TRUE(ServerLoaded());  // a server lock is held

  // The lock belongs to the module, not to the pointer that took it, so a freshly fetched factory
  // can undo it.
  ASSERT_EQ(CoGetClassObject(CLSID_TestThing, CLSCTX_INPROC_SERVER, nullptr, IID_IClassFactory,
                             factory.PutVoid()),
            S_OK);
  ASSERT_EQ(factory->LockServer(FALSE), S_OK);
  factory.Reset();
  CoFreeUnusedLibraries();
  EXPECT_FALSE(ServerLoaded());

  // And it loads again on the next request.
  EXPECT_EQ(CoCreateInstance(CLSID_TestThing, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown,
                             object.PutVoid()),
            S_OK);
  EXPECT_TRUE(ServerLoaded());
}

TEST(ApartmentTest, InitializationCountsPerThread) {
  EXPECT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_OK);
  EXPECT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_FALSE);
  EXPECT_EQ(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED), RPC_E_CHANGED_MODE);
  HRESULT other = E_FAIL;
  // CoInitialize asks for a single-threaded apartment, and S_OK shows that the multithreaded
  // choice of the first thread does not bind this one. The join comes before other is read, so
  // there is no race.
  std::thread([&other] {
    other = CoInitialize(nullptr);
    CoUninitialize();
  }).join();
  EXPECT_EQ(other, S_OK);
  // Two calls match the two that succeeded, S_OK and S_FALSE. The one refused with
  // RPC_E_CHANGED_MODE added nothing to the count; if a count were left, the CoInitialize below
  // would be refused in the same way.
  CoUninitialize();
  CoUninitialize();
  EXPECT_EQ(CoInitialize(nullptr), S_OK);  // fully uninitialized: a new mode is fine
  CoUninitialize();
}

}  // namespace
