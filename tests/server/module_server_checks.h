// What the server of every format module answers, checked over the class rows of its table:
// the default interface of each kind of class, a fixture that finds the module loaded with
// nothing alive, the class objects serving each class, what registering writes and
// unregistering leaves, and its type library.
#pragma once

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "comrt/com_ptr.h"
#include "comrt/typelib.h"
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

// Registering writes every class's keys, puts the creators in the import category and the
// exporters in the export one (described as libvximgio describes it), registers the settings
// interface's proxy/stub and the type library; registering twice leaves one copy of everything.
// typeLib and settingsIid as registry text, "{...}".
inline void ExpectRegistersItsClasses(const std::vector<ClassRow>& rows, const std::string& typeLib,
                                      const std::string& settingsIid) {
  const ModuleUnderTest& module = ModuleUnderTest::Get();
  ASSERT_EQ(module.registerServer(), S_OK);
  const std::string path = RealPath(VX_MODULE_PATH);
  std::set<std::string> creators, exporters;
  for (const ClassRow& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(ActualClassKeys(row), ExpectedClassKeys(row, path, typeLib));
    if (row.kind == Kind::Creator) creators.insert(row.name);
    if (row.kind == Kind::Exporter) exporters.insert(row.name);
  }
  EXPECT_EQ(Members(CATID_ImageImport, rows), creators);
  EXPECT_EQ(Members(CATID_ImageExport, rows), exporters);
  // The categories carry libvximgio's descriptions, whichever module wrote them last.
  EXPECT_EQ(DumpUnder("Component Categories\\{FF311C8B-4A74-4FB0-BCF6-9D8693AFAC98} :"),
            Lines{"Component Categories\\{FF311C8B-4A74-4FB0-BCF6-9D8693AFAC98} : 800 = sz:ZUZavez "
                  "Import Component Category"});
  const std::string ps = "Interface\\" + settingsIid + "\\ProxyStubClsid32";
  EXPECT_EQ(DumpUnder(ps), (Lines{ps, ps + " : @ = sz:" + settingsIid}));
  const std::string tl = "TypeLib\\" + typeLib + "\\1.0\\0\\win64";
  EXPECT_EQ(DumpUnder(tl), (Lines{tl, tl + " : @ = sz:" + path}));
  const auto once = DumpRegistry();
  ASSERT_EQ(module.registerServer(), S_OK);
  EXPECT_EQ(DumpRegistry(), once);
}

// Unregistering, before and after registering, leaves only the registry's roots and the type
// library's key.
inline void ExpectUnregisteringLeavesTheRoots() {
  const ModuleUnderTest& module = ModuleUnderTest::Get();
  EXPECT_EQ(module.unregisterServer(), S_OK);  // nothing registered yet
  ASSERT_EQ(module.registerServer(), S_OK);
  ASSERT_EQ(module.unregisterServer(), S_OK);
  Lines left;
  for (const std::string& line : DumpRegistry()) {
    if (line.rfind("TypeLib", 0) != 0) left.push_back(line);
  }
  EXPECT_EQ(left, (Lines{"CLSID", "Component Categories", "Interface"}));
}

// The module's type library describes its settings interface with that many functions and a
// coclass for every class of rows; lib, when given, receives it for further checks.
inline void ExpectTypeLibraryDescribes(const IID& settings, int functions,
                                       const std::vector<ClassRow>& rows,
                                       comrt::ComPtr<ITypeLib>* lib = nullptr) {
  comrt::ComPtr<ITypeLib> loaded;
  ASSERT_EQ(LoadTypeLib(Wide(RealPath(VX_MODULE_PATH)).c_str(), loaded.Put()), S_OK);
  comrt::ComPtr<ITypeInfo> info;
  ASSERT_EQ(loaded->GetTypeInfoOfGuid(settings, info.Put()), S_OK);
  TYPEATTR* attr = nullptr;
  ASSERT_EQ(info->GetTypeAttr(&attr), S_OK);
  EXPECT_EQ(attr->cFuncs, functions);
  EXPECT_EQ(attr->typekind, TKIND_INTERFACE);
  info->ReleaseTypeAttr(attr);
  for (const ClassRow& row : rows) {
    comrt::ComPtr<ITypeInfo> coclass;
    EXPECT_EQ(loaded->GetTypeInfoOfGuid(*row.clsid, coclass.Put()), S_OK) << row.name;
  }
  if (lib != nullptr) *lib = std::move(loaded);
}

}  // namespace vxtest
