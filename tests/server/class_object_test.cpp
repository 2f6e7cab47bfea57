/*
 * Checks the module's class objects through its entry points: getClassObject yields a factory, the
 * factory yields objects, and canUnloadNow tells whether anything still holds the module. The
 * fixture requires S_OK from canUnloadNow before and after each test, so the references and server
 * locks a test takes must be gone when its body ends; the local ComPtr variables see to the
 * references. SetUp also registers the server, which the queries and the creation by class id or
 * ProgID depend on.
 */
#include <gtest/gtest.h>

#include "comrt/bstr.h"
#include "comrt/com_ptr.h"
#include "comrt/rpcproxy.h"
#include "tests/server/module_server_checks.h"
#include "tests/server/module_under_test.h"
#include "tests/support/test_support.h"

namespace {

using comrt::ComPtr;
using vxtest::ClassRow;
using vxtest::Kind;

const vxtest::ModuleUnderTest& Module() { return vxtest::ModuleUnderTest::Get(); }

using vxtest::DefaultInterface;

// A failure here is recorded but does not stop the caller, so tests that go on to call through the
// pointer assert it first.
ComPtr<IClassFactory> ClassObject(REFCLSID clsid) {
  ComPtr<IClassFactory> factory;
  EXPECT_EQ(Module().getClassObject(clsid, IID_IClassFactory, factory.PutVoid()), S_OK);
  return factory;
}

class ClassObjects : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(Module().Loaded()) << dlerror();
    ASSERT_EQ(Module().canUnloadNow(), S_OK) << "an earlier test left something alive";
    // The queries read the registry when they build their format lists.
    ASSERT_EQ(Module().registerServer(), S_OK);
  }
  void TearDown() override { EXPECT_EQ(Module().canUnloadNow(), S_OK); }
  vxtest::TempDir dir_;
};

TEST_F(ClassObjects, UnknownClassIsNotAvailable) {
  // The call must overwrite this non-null marker; starting from nullptr, the check below would
  // pass even if the callee left it alone.
  void* ppv = reinterpret_cast<void*>(0x1);
  EXPECT_EQ(Module().getClassObject(LIBID_vximgioLib, IID_IClassFactory, &ppv),
            CLASS_E_CLASSNOTAVAILABLE);
  EXPECT_EQ(ppv, nullptr);
  // A served class with a null out pointer, so E_POINTER can only be about the pointer.
  EXPECT_EQ(Module().getClassObject(CLSID_BitmapImageImportCreator, IID_IClassFactory, nullptr),
            E_POINTER);
}

TEST_F(ClassObjects, TableServesAllFourteenClasses) {
  for (const ClassRow& row : vxtest::Classes()) {
    EXPECT_TRUE(Module().Serves(*row.clsid)) << row.name;
  }
}

TEST_F(ClassObjects, SameClassObjectTwice) {
  auto first = ClassObject(CLSID_BitmapImageImportCreator);
  auto second = ClassObject(CLSID_BitmapImageImportCreator);
  ASSERT_TRUE(first && second);
  EXPECT_EQ(first.Get(), second.Get());
  // S_FALSE here comes from first and second; the cache's own reference does not count, or
  // TearDown would not get S_OK after they are released.
  EXPECT_EQ(Module().canUnloadNow(), S_FALSE)
      << "references beyond the cache's own hold the module";
}

TEST_F(ClassObjects, ProxyStubFactoryIsServedFirstAndCounted) {
  ComPtr<IPSFactoryBuffer> ps;
  // An interface id stands where a class id normally goes; asking for IPSFactoryBuffer gets the
  // proxy/stub factory, not a class factory.
  ASSERT_EQ(Module().getClassObject(IID_IZUZavezImport, IID_IPSFactoryBuffer, ps.PutVoid()), S_OK);
  EXPECT_EQ(Module().canUnloadNow(), S_FALSE);
  ps.Reset();
  EXPECT_EQ(Module().canUnloadNow(), S_OK);
}

TEST_F(ClassObjects, EveryServedClassAnswersItsDefaultInterfaceAndIMarshalAsItsModelSays) {
  for (const ClassRow& row : vxtest::Classes()) {
    SCOPED_TRACE(row.name);
    auto factory = ClassObject(*row.clsid);
    ASSERT_TRUE(factory);
    const bool freeThreaded = row.kind == Kind::Creator || row.kind == Kind::Query;
    // The second object of a class too, since the queries share state after the first.
    for (int round = 0; round < 2; ++round) {
      // Both pointers end with the round, so the second object is made after the first is gone.
      ComPtr<IUnknown> object;
      ASSERT_EQ(factory->CreateInstance(nullptr, DefaultInterface(row), object.PutVoid()), S_OK);
      ComPtr<IUnknown> marshal;
      EXPECT_EQ(object->QueryInterface(IID_IMarshal, marshal.PutVoid()),
                freeThreaded ? S_OK : E_NOINTERFACE);
      EXPECT_EQ(marshal.Get() != nullptr, freeThreaded);
    }
  }
}

TEST_F(ClassObjects, AggregationOnlyThroughIUnknown) {
  for (const ClassRow& row : vxtest::Classes()) {
    SCOPED_TRACE(row.name);
    auto factory = ClassObject(*row.clsid);
    ASSERT_TRUE(factory);
    IUnknown* outer = factory.Get();  // any live object stands in for the outer one
    void* ppv = reinterpret_cast<void*>(0x1);
    // With an outer object the caller may ask for IUnknown only; another interface must be refused
    // and the marker cleared.
    EXPECT_EQ(factory->CreateInstance(outer, DefaultInterface(row), &ppv), CLASS_E_NOAGGREGATION);
    EXPECT_EQ(ppv, nullptr);
    EXPECT_EQ(factory->CreateInstance(nullptr, DefaultInterface(row), nullptr), E_POINTER);
  }
}

TEST_F(ClassObjects, CanUnloadFollowsImportersAndServerLocks) {
  vxtest::TempDir dir;
  const auto file = dir / "tiny.bmp";
  vxtest::WriteFileBytes(file, vxtest::TinyBitmap());
  // Declared outside the block so that it outlives the factory and the creator; the S_FALSE below
  // is then due to the importer alone.
  ComPtr<IZUZavezImport> importer;
  {
    auto factory = ClassObject(CLSID_BitmapImageImportCreator);
    ASSERT_TRUE(factory);
    ComPtr<IZUZavezImportCreator> creator;
    ASSERT_EQ(factory->CreateInstance(nullptr, IID_IZUZavezImportCreator, creator.PutVoid()), S_OK);
    comrt::Bstr name(vxtest::Wide(file));
    ASSERT_EQ(creator->Create(name.Get(), importer.Put()), S_OK);
  }
  EXPECT_EQ(Module().canUnloadNow(), S_FALSE) << "the importer lives";
  ComPtr<IUnknown> marshal;
  EXPECT_EQ(importer->QueryInterface(IID_IMarshal, marshal.PutVoid()), S_OK);
  marshal.Reset();
  importer.Reset();
  EXPECT_EQ(Module().canUnloadNow(), S_OK);

  // A raw pointer lets the test release the factory while the lock stays, so S_FALSE is due to
  // LockServer alone. The unlock goes through a newly fetched pointer.
  IClassFactory* factory = nullptr;
  ASSERT_EQ(Module().getClassObject(CLSID_BitmapImageImportCreator, IID_IClassFactory,
                                    reinterpret_cast<void**>(&factory)),
            S_OK);
  ASSERT_EQ(factory->LockServer(TRUE), S_OK);
  factory->Release();
  EXPECT_EQ(Module().canUnloadNow(), S_FALSE) << "under LockServer";
  ASSERT_EQ(Module().getClassObject(CLSID_BitmapImageImportCreator, IID_IClassFactory,
                                    reinterpret_cast<void**>(&factory)),
            S_OK);
  ASSERT_EQ(factory->LockServer(FALSE), S_OK);
  factory->Release();
  EXPECT_EQ(Module().canUnloadNow(), S_OK);
}

TEST_F(ClassObjects, HostCreatesEveryServedClassByIdentifierAndProgId) {
  for (const ClassRow& row : vxtest::Classes()) {
    SCOPED_TRACE(row.name);
    ComPtr<IUnknown> byId;
    EXPECT_EQ(CoCreateInstance(*row.clsid, nullptr, CLSCTX_INPROC_SERVER, DefaultInterface(row),
                               byId.PutVoid()),
              S_OK);
    for (const std::string& progId : {std::string(row.progId), std::string(row.progId) + ".1"}) {
      CLSID clsid{};
      ASSERT_EQ(CLSIDFromProgID(vxtest::Wide(progId).c_str(), &clsid), S_OK) << progId;
      EXPECT_EQ(clsid, *row.clsid) << progId;
    }
  }
}

}  // namespace
