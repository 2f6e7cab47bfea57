// What the server of every format module answers, checked over the class rows of its table:
// the default interface of each kind of class, a fixture that finds the module loaded with
// nothing alive, and the class objects serving each class.
#pragma once

#include <gtest/gtest.h>

#include <vector>

#include "comrt/com_ptr.h"
#include "tests/server/module_under_test.h"
#include "tests/support/test_support.h"

namespace vxtest {

inline const IID& DefaultInterface(const ClassRow& row) {
  switch (row.kind) {
    case Kind::Creator:
      return IID_IZUZavezImportCreator;
    case Kind::Query:
      return *row.clsid == CLSID_ImageImportQuery ? IID_IZUZavezImportQuery
                                                  : IID_IZUZavezExportQuery;
    case Kind::Exporter:
      return IID_IZUZavezExport;
    case Kind::Page:
      return IID_IPropertyPage;
  }
  return IID_IUnknown;
}

// Each test starts and ends with the module loaded and no object of it alive, in a registry of
// its own.
class ModuleServerTest : public ::testing::Test {
 protected:
  static const ModuleUnderTest& Module() { return ModuleUnderTest::Get(); }
  void SetUp() override {
    ASSERT_TRUE(Module().Loaded()) << dlerror();
    ASSERT_EQ(Module().canUnloadNow(), S_OK) << "an earlier test left something alive";
  }
  void TearDown() override { EXPECT_EQ(Module().canUnloadNow(), S_OK); }
  TempDir dir_;
};

// Every class of rows comes from its class object with its default interface and keeps the
// module alive; the creators are free-threaded, the exporters and pages live in their
// apartment; the queries, libvximgio's, are not served.
inline void ExpectServesItsClasses(const std::vector<ClassRow>& rows) {
  const ModuleUnderTest& module = ModuleUnderTest::Get();
  for (const ClassRow& row : rows) {
    SCOPED_TRACE(row.name);
    comrt::ComPtr<IClassFactory> factory;
    ASSERT_EQ(module.getClassObject(*row.clsid, IID_IClassFactory, factory.PutVoid()), S_OK);
    comrt::ComPtr<IUnknown> object;
    ASSERT_EQ(factory->CreateInstance(nullptr, DefaultInterface(row), object.PutVoid()), S_OK);
    EXPECT_EQ(module.canUnloadNow(), S_FALSE);
    comrt::ComPtr<IUnknown> marshal;
    EXPECT_EQ(object->QueryInterface(IID_IMarshal, marshal.PutVoid()),
              row.kind == Kind::Creator ? S_OK : E_NOINTERFACE);
  }
  void* ppv = reinterpret_cast<void*>(0x1);
  EXPECT_EQ(module.getClassObject(CLSID_ImageImportQuery, IID_IClassFactory, &ppv),
            CLASS_E_CLASSNOTAVAILABLE);
  EXPECT_EQ(ppv, nullptr);
}

}  // namespace vxtest
