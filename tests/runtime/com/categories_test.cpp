/*
 * Checks the component categories manager through two interfaces, ICatRegister for writing and
 * ICatInformation for reading. The fixture gets both from one manager before the test body runs,
 * so what a test registers through one can be read back through the other. Several tests also
 * open, probe or plant registry keys directly, which pins the key layout as well as the answers.
 * Lists come back as COM enumerators, and helpers drain the GUID ones into vectors so that order
 * can be compared. The last test points the registry at a garbage file and expects errors instead
 * of empty lists.
 */
#include <gtest/gtest.h>

#include <vector>

#include "comrt/alloc.h"
#include "comrt/com.h"
#include "comrt/com_ptr.h"
#include "comrt/comcat.h"
#include "tests/runtime/com/com_test_util.h"
#include "tests/support/test_support.h"

using comrt::ComPtr;
using comtest::GuidText;
using comtest::KeyExists;
using comtest::SetDefault;

namespace {

const CATID kImport = comrt::MakeGuid("A1B2C3D4-0000-4000-8000-0000000000A1");
const CATID kExport = comrt::MakeGuid("A1B2C3D4-0000-4000-8000-0000000000A2");
const CATID kNeeded = comrt::MakeGuid("A1B2C3D4-0000-4000-8000-0000000000A3");
// Named so that their key order differs from the order of registration.
const CLSID kClassC = comrt::MakeGuid("C0000000-0000-4000-8000-000000000003");
const CLSID kClassA = comrt::MakeGuid("A0000000-0000-4000-8000-000000000001");
const CLSID kClassB = comrt::MakeGuid("B0000000-0000-4000-8000-000000000002");

// The braces zero the whole struct, which is where the terminating zero of szDescription comes
// from, since the copy moves the characters alone. The copy has no bound, so text must be shorter
// than the array.
CATEGORYINFO Info(REFCATID catid, LCID lcid, const std::u16string& text) {
  CATEGORYINFO info{};
  info.catid = catid;
  info.lcid = lcid;
  std::copy(text.begin(), text.end(), info.szDescription);
  return info;
}

// Asks for one item at a time, which lets it pass null for the fetched count. A failure code ends
// the loop just as S_FALSE does, so callers notice a short list by comparing the result. The
// enumerator must not be null.
std::vector<GUID> Drain(IEnumGUID* enumerator) {
  std::vector<GUID> all;
  GUID guid{};
  while (enumerator->Next(1, &guid, nullptr) == S_OK) all.push_back(guid);
  return all;
}

class CategoriesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A fatal failure here makes gtest skip the test body, so the tests can use reg_ and info_
    // without checking them.
    ASSERT_EQ(CoCreateInstance(CLSID_StdComponentCategoriesMgr, nullptr, 0x17, IID_ICatRegister,
                               reg_.PutVoid()),
              S_OK);
    ASSERT_EQ(reg_.As(IID_ICatInformation, info_), S_OK);
  }
  HRESULT Implement(REFCLSID clsid, CATID catid) {
    return reg_->RegisterClassImplCategories(clsid, 1, &catid);
  }
  HRESULT Withdraw(REFCLSID clsid, CATID catid) {
    return reg_->UnRegisterClassImplCategories(clsid, 1, &catid);
  }
  // Offers no required categories (count 0), so a class that requires one is left out. EXPECT is
  // used because the ASSERT macros return void and do not compile in a function with a result; the
  // null test then keeps Drain from a null enumerator.
  std::vector<GUID> Members(CATID catid) {
    ComPtr<IEnumGUID> e;
    EXPECT_EQ(info_->EnumClassesOfCategories(1, &catid, 0, nullptr, e.Put()), S_OK);
    return e ? Drain(e.Get()) : std::vector<GUID>{};
  }

  // Declared first and so destroyed last, after both interface pointers have released the manager.
  vxtest::TempDir dir_;
  ComPtr<ICatRegister> reg_;
  ComPtr<ICatInformation> info_;
};

TEST_F(CategoriesTest, ManagerIsARuntimeClassThatRefusesAggregation) {
  ComPtr<IUnknown> outer;
  ASSERT_EQ(reg_.As(IID_IUnknown, outer), S_OK);
  // A non-null marker, so that null afterwards proves the failed call cleared the output.
  void* p = reinterpret_cast<void*>(uintptr_t{0xDEADBEEF});
  EXPECT_EQ(CoCreateInstance(CLSID_StdComponentCategoriesMgr, outer.Get(), CLSCTX_INPROC_SERVER,
                             IID_IUnknown, &p),
            CLASS_E_NOAGGREGATION);
  EXPECT_EQ(p, nullptr);
  EXPECT_EQ(reg_->QueryInterface(IID_IClassFactory, &p), E_NOINTERFACE);
  EXPECT_EQ(p, nullptr);
}

TEST_F(CategoriesTest, RegisterWritesThePlatformLayout) {
  CATEGORYINFO info[] = {Info(kImport, 0x800, u"Import things"),
                         Info(kImport, 0x409, u"Import (en)")};
  ASSERT_EQ(reg_->RegisterCategories(2, info), S_OK);
  ASSERT_EQ(Implement(kClassA, kImport), S_OK);

  HKEY key = nullptr;
  ASSERT_EQ(
      RegOpenKeyExW(HKEY_CLASSES_ROOT, (u"Component Categories\\" + GuidText(kImport)).c_str(), 0,
                    KEY_READ, &key),
      ERROR_SUCCESS);
  char16_t text[64];
  DWORD size = sizeof text;
  DWORD type = 0;
  // The value name is the locale in hex without a prefix: 0x800 is stored under "800".
  ASSERT_EQ(RegQueryValueExW(key, u"800", nullptr, &type, reinterpret_cast<BYTE*>(text), &size),
            ERROR_SUCCESS);
  EXPECT_EQ(type, REG_SZ);
  EXPECT_EQ(std::u16string(text), u"Import things");
  // The size is in bytes and counts the terminator: 13 characters plus one, at two bytes each,
  // gives 28.
  EXPECT_EQ(size, (13u + 1) * 2);
  RegCloseKey(key);
  EXPECT_TRUE(KeyExists(u"CLSID\\" + GuidText(kClassA) + u"\\Implemented Categories\\" +
                        GuidText(kImport)));

  // The two failures differ: kImport exists but has no text for 0x407, while kExport has not been
  // registered as a category.
  struct Row {
    CATID catid;
    LCID lcid;
    HRESULT hr;
    const char16_t* text;
  } rows[] = {
      {kImport, 0x800, S_OK, u"Import things"},
      {kImport, 0x409, S_OK, u"Import (en)"},
      {kImport, 0x407, CAT_E_NODESCRIPTION, nullptr},
      {kExport, 0x800, CAT_E_CATIDNOEXIST, nullptr},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.lcid);
    LPWSTR desc = reinterpret_cast<LPWSTR>(uintptr_t{0xDEADBEEF});
    EXPECT_EQ(info_->GetCategoryDesc(row.catid, row.lcid, &desc), row.hr);
    if (row.text != nullptr) {
      ASSERT_NE(desc, nullptr);
      EXPECT_EQ(std::u16string(desc), row.text);
      CoTaskMemFree(desc);
    } else {
      EXPECT_EQ(desc, nullptr);
    }
  }
}

TEST_F(CategoriesTest, MembersEnumerateInClassKeyOrderSkippingMalformedEntries) {
  for (const CLSID& clsid : {kClassC, kClassA, kClassB}) ASSERT_EQ(Implement(clsid, kImport), S_OK);
  ASSERT_EQ(Implement(kClassB, kExport), S_OK);
  // Entries a damaged or foreign registration could leave behind.
  ASSERT_TRUE(
      SetDefault(u"CLSID\\not-a-guid\\Implemented Categories\\" + GuidText(kImport), nullptr));
  // Shaped like a GUID but one digit short in its last group, so a loose parser could take it for
  // a class.
  ASSERT_TRUE(SetDefault(
      u"CLSID\\{A0000000-0000-4000-8000-00000000000}\\Implemented Categories\\" + GuidText(kImport),
      nullptr));
  ASSERT_TRUE(
      SetDefault(u"CLSID\\" + GuidText(kClassC) + u"\\Implemented Categories\\junk", nullptr));

  EXPECT_EQ(Members(kImport), (std::vector<GUID>{kClassA, kClassB, kClassC}));
  EXPECT_EQ(Members(kExport), (std::vector<GUID>{kClassB}));
  EXPECT_TRUE(Members(kNeeded).empty());

  // Either category of a list qualifies; -1 means any class at all.
  const CATID both[] = {kExport, kNeeded};
  // kClassB implements kExport but not kNeeded, and one match is enough. kClassA implements
  // neither; S_FALSE is a success code, so SUCCEEDED would not tell the two answers apart.
  EXPECT_EQ(info_->IsClassOfCategories(kClassB, 2, both, 0, nullptr), S_OK);
  EXPECT_EQ(info_->IsClassOfCategories(kClassA, 2, both, 0, nullptr), S_FALSE);
  ComPtr<IEnumGUID> any;
  ASSERT_EQ(info_->EnumClassesOfCategories(static_cast<ULONG>(-1), nullptr, 0, nullptr, any.Put()),
            S_OK);
  EXPECT_EQ(Drain(any.Get()), (std::vector<GUID>{kClassA, kClassB, kClassC}));

  // A class that requires a category the caller does not offer is left out.
  CATID needed = kNeeded;
  ASSERT_EQ(reg_->RegisterClassReqCategories(kClassC, 1, &needed), S_OK);
  EXPECT_EQ(Members(kImport), (std::vector<GUID>{kClassA, kClassB}));
  ComPtr<IEnumGUID> offered;
  // The second count and array list what the caller offers. Offering kNeeded brings kClassC back,
  // and the classes that require nothing stay in.
  ASSERT_EQ(info_->EnumClassesOfCategories(1, &kImport, 1, &kNeeded, offered.Put()), S_OK);
  EXPECT_EQ(Drain(offered.Get()), (std::vector<GUID>{kClassA, kClassB, kClassC}));

  ComPtr<IEnumGUID> own;
  ASSERT_EQ(info_->EnumImplCategoriesOfClass(kClassB, own.Put()), S_OK);
  EXPECT_EQ(Drain(own.Get()), (std::vector<GUID>{kImport, kExport}));
}

TEST_F(CategoriesTest, EnumeratorsHoldTheirPosition) {
  for (const CLSID& clsid : {kClassA, kClassB, kClassC}) ASSERT_EQ(Implement(clsid, kImport), S_OK);
  ComPtr<IEnumGUID> e;
  ASSERT_EQ(info_->EnumClassesOfCategories(1, &kImport, 0, nullptr, e.Put()), S_OK);
  GUID got[3] = {};
  ULONG fetched = 99;
  EXPECT_EQ(e->Next(1, got, nullptr), S_OK);
  EXPECT_EQ(got[0], kClassA);
  ComPtr<IEnumGUID> clone;
  ASSERT_EQ(e->Clone(clone.Put()), S_OK);
  // Three are asked for and two remain, so the call delivers both, reports 2 and returns S_FALSE.
  // Treating S_FALSE as nothing fetched would lose them.
  EXPECT_EQ(e->Next(3, got, &fetched), S_FALSE);
  EXPECT_EQ(fetched, 2u);
  EXPECT_EQ(got[0], kClassB);
  EXPECT_EQ(got[1], kClassC);
  EXPECT_EQ(e->Next(1, got, &fetched), S_FALSE);
  EXPECT_EQ(fetched, 0u);
  EXPECT_EQ(clone->Next(1, got, nullptr), S_OK);  // the clone kept its own place
  EXPECT_EQ(got[0], kClassB);
  // Null for the fetched count is accepted with a request of one, as above, but refused for two,
  // where a partial result would go unreported.
  EXPECT_EQ(e->Next(2, got, nullptr), E_INVALIDARG);
  EXPECT_EQ(e->Reset(), S_OK);
  // Skipping kClassA and kClassB leaves kClassC. Once that is read nothing remains, so the next
  // Skip falls short and returns S_FALSE.
  EXPECT_EQ(e->Skip(2), S_OK);
  EXPECT_EQ(e->Next(1, got, nullptr), S_OK);
  EXPECT_EQ(got[0], kClassC);
  EXPECT_EQ(e->Skip(1), S_FALSE);
  // A later registration does not change an enumerator already made.
  ComPtr<IEnumGUID> before;
  ASSERT_EQ(info_->EnumClassesOfCategories(1, &kImport, 0, nullptr, before.Put()), S_OK);
  ASSERT_EQ(Withdraw(kClassA, kImport), S_OK);
  EXPECT_EQ(Drain(before.Get()).size(), 3u);
}

TEST_F(CategoriesTest, UnregisteringRemovesMembershipThenTheEmptyList) {
  ASSERT_EQ(Implement(kClassA, kImport), S_OK);
  ASSERT_EQ(Implement(kClassA, kExport), S_OK);
  const std::u16string list = u"CLSID\\" + GuidText(kClassA) + u"\\Implemented Categories";
  ASSERT_EQ(Withdraw(kClassA, kImport), S_OK);
  EXPECT_FALSE(KeyExists(list + u"\\" + GuidText(kImport)));
  EXPECT_TRUE(KeyExists(list));  // kExport remains
  // Removing the last category takes the list key with it, but the class key above stays.
  ASSERT_EQ(Withdraw(kClassA, kExport), S_OK);
  EXPECT_FALSE(KeyExists(list));
  EXPECT_TRUE(KeyExists(u"CLSID\\" + GuidText(kClassA)));
  // Withdrawing what is not there, even for a class without a key, succeeds and creates nothing.
  EXPECT_EQ(Withdraw(kClassA, kImport), S_OK);
  EXPECT_EQ(Withdraw(kClassB, kImport), S_OK);
  EXPECT_FALSE(KeyExists(u"CLSID\\" + GuidText(kClassB)));

  CATEGORYINFO info[] = {Info(kImport, 0x800, u"Import")};
  ASSERT_EQ(reg_->RegisterCategories(1, info), S_OK);
  CATID catid = kImport;
  EXPECT_EQ(reg_->UnRegisterCategories(1, &catid), S_OK);
  EXPECT_FALSE(KeyExists(u"Component Categories\\" + GuidText(kImport)));
  EXPECT_EQ(reg_->UnRegisterCategories(1, &catid), S_OK);
}

TEST_F(CategoriesTest, EnumCategoriesWithDescriptions) {
  CATEGORYINFO info[] = {Info(kExport, 0x800, u"Export"), Info(kImport, 0x409, u"Import (en)")};
  ASSERT_EQ(reg_->RegisterCategories(2, info), S_OK);
  ASSERT_TRUE(SetDefault(u"Component Categories\\bogus", u"x"));
  ComPtr<IEnumCATEGORYINFO> e;
  // Asks for 0x800, which kImport lacks. Enumeration falls back to the text it has and reports
  // that text's own locale, unlike GetCategoryDesc, which answers a missing locale with
  // CAT_E_NODESCRIPTION.
  ASSERT_EQ(info_->EnumCategories(0x800, e.Put()), S_OK);
  CATEGORYINFO got[3] = {};
  ULONG fetched = 0;
  EXPECT_EQ(e->Next(3, got, &fetched), S_FALSE);
  ASSERT_EQ(fetched, 2u);
  EXPECT_EQ(got[0].catid, kImport);  // key order
  EXPECT_EQ(got[0].lcid, 0x409u);    // the only description it has
  EXPECT_EQ(std::u16string(got[0].szDescription), u"Import (en)");
  EXPECT_EQ(got[1].catid, kExport);
  EXPECT_EQ(got[1].lcid, 0x800u);
  EXPECT_EQ(std::u16string(got[1].szDescription), u"Export");
}

TEST_F(CategoriesTest, NullArgumentsAreRefused) {
  ComPtr<IEnumGUID> e;
  EXPECT_EQ(info_->EnumClassesOfCategories(1, nullptr, 0, nullptr, e.Put()), E_POINTER);
  EXPECT_EQ(info_->EnumClassesOfCategories(1, &kImport, 0, nullptr, nullptr), E_POINTER);
  EXPECT_EQ(reg_->RegisterCategories(1, nullptr), E_POINTER);
  EXPECT_EQ(reg_->RegisterClassImplCategories(kClassA, 1, nullptr), E_POINTER);
  EXPECT_EQ(info_->GetCategoryDesc(kImport, 0x800, nullptr), E_POINTER);
}

}  // namespace

namespace {

// A registry that cannot be read is a failure, not an empty category.
TEST_F(CategoriesTest, ADamagedRegistryFailsTheReadsInsteadOfListingNothing) {
  ASSERT_EQ(Implement(kClassA, kImport), S_OK);
  vxtest::WriteFileBytes(dir_ / "garbage.db", std::vector<uint8_t>(8192, 0x5A));
  // The manager already exists from SetUp, so the switch has to take effect on its later calls,
  // not just at creation.
  setenv("COMRT_REGISTRY", (dir_ / "garbage.db").c_str(), 1);
  ComPtr<IEnumGUID> e;
  CATID catid = kImport;
  EXPECT_TRUE(FAILED(info_->EnumClassesOfCategories(1, &catid, 0, nullptr, e.Put())));
  EXPECT_FALSE(e);
  EXPECT_TRUE(FAILED(info_->EnumImplCategoriesOfClass(kClassA, e.Put())));
  ComPtr<IEnumCATEGORYINFO> categories;
  EXPECT_TRUE(FAILED(info_->EnumCategories(0x800, categories.Put())));
  // S_FALSE would be a plain "not a member"; FAILED rejects it because it is a success code.
  EXPECT_TRUE(FAILED(info_->IsClassOfCategories(kClassA, 1, &catid, 0, nullptr)));
}

}  // namespace
