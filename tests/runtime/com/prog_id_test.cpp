/*
 * Checks the lookup between program names and class ids in both directions, against keys the tests
 * write themselves. Each test makes its temporary folder first, fills the classes root through
 * SetDefault and then calls CLSIDFromProgID or ProgIDFromCLSID. A failed lookup must also reset
 * its output, so the tests hand in junk where that is checked.
 */
#include <gtest/gtest.h>

#include "comrt/alloc.h"
#include "comrt/com.h"
#include "tests/runtime/com/com_test_util.h"
#include "tests/support/test_support.h"

using comtest::GuidText;
using comtest::SetDefault;

namespace {

const CLSID kThing = comrt::MakeGuid("0D9C3E51-1111-4A2B-8C3D-4E5F60718293");
const CLSID kOld = comrt::MakeGuid("0D9C3E51-2222-4A2B-8C3D-4E5F60718293");

TEST(ProgIdTest, VersionedAndVersionIndependentNames) {
  vxtest::TempDir dir;
  ASSERT_TRUE(SetDefault(u"Test.Thing.1\\CLSID", GuidText(kOld)));
  ASSERT_TRUE(SetDefault(u"Test.Thing.2\\CLSID", GuidText(kThing)));
  // Test.Thing has no CLSID key of its own; the lookup goes through CurVer to Test.Thing.2 and so
  // ends at kThing, not at kOld.
  ASSERT_TRUE(SetDefault(u"Test.Thing\\CurVer", u"Test.Thing.2"));
  ASSERT_TRUE(SetDefault(u"Test.Both\\CLSID", GuidText(kOld)));
  ASSERT_TRUE(SetDefault(u"Test.Both\\CurVer", u"Test.Thing.2"));
  // Lower-case digits must parse to the same id as the upper-case text behind kThing.
  ASSERT_TRUE(SetDefault(u"Test.Lower\\CLSID", u"{0d9c3e51-1111-4a2b-8c3d-4e5f60718293}"));
  ASSERT_TRUE(SetDefault(u"Test.Bad\\CLSID", u"not a class id"));
  // The two names point at each other, so the lookup has to give up instead of following CurVer
  // for ever.
  ASSERT_TRUE(SetDefault(u"Test.LoopA\\CurVer", u"Test.LoopB"));
  ASSERT_TRUE(SetDefault(u"Test.LoopB\\CurVer", u"Test.LoopA"));
  ASSERT_TRUE(SetDefault(u"Test.Dangling\\CurVer", u"Test.Nowhere.1"));
  ASSERT_TRUE(SetDefault(u"Test.NoClass", u"Display name only"));
  struct Row {
    const char16_t* progId;
    HRESULT hr;
    CLSID clsid;
  } rows[] = {
      {u"Test.Thing.1", S_OK, kOld},
      {u"Test.Thing", S_OK, kThing},
      {u"test.thing", S_OK, kThing},
      {u"Test.Both", S_OK, kOld},  // its own CLSID key comes first
      {u"Test.Lower", S_OK, kThing},
      {u"Test.Bad", CO_E_CLASSSTRING, CLSID_NULL},
      {u"Test.LoopA", CO_E_CLASSSTRING, CLSID_NULL},
      {u"Test.Dangling", CO_E_CLASSSTRING, CLSID_NULL},
      {u"Test.NoClass", CO_E_CLASSSTRING, CLSID_NULL},
      {u"Test.Unknown", CO_E_CLASSSTRING, CLSID_NULL},
      {u"", CO_E_CLASSSTRING, CLSID_NULL},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(testing::Message() << "row " << (&row - rows));
    // Differs from CLSID_NULL and from the ids in the table, so a call that leaves the output
    // untouched fails its row.
    CLSID clsid = comrt::MakeGuid("DEADBEEF-DEAD-BEEF-DEAD-BEEFDEADBEEF");
    EXPECT_EQ(CLSIDFromProgID(row.progId, &clsid), row.hr);
    EXPECT_EQ(clsid, row.clsid);
  }
  CLSID clsid{};
  EXPECT_EQ(CLSIDFromProgID(nullptr, &clsid), E_INVALIDARG);
  EXPECT_EQ(CLSIDFromProgID(u"Test.Thing", nullptr), E_INVALIDARG);
}

TEST(ProgIdTest, ProgIdFromClassKey) {
  vxtest::TempDir dir;
  ASSERT_TRUE(SetDefault(u"CLSID\\" + GuidText(kThing) + u"\\ProgID", u"Test.Thing.2"));
  // Gives kOld a class key, so the failure below comes from the missing ProgID key and not from a
  // missing class.
  ASSERT_TRUE(SetDefault(u"CLSID\\" + GuidText(kOld), u"No ProgID key"));
  LPOLESTR progId = nullptr;
  ASSERT_EQ(ProgIDFromCLSID(kThing, &progId), S_OK);
  EXPECT_EQ(std::u16string(progId), u"Test.Thing.2");
  // The returned string belongs to the caller, who frees it with the task allocator.
  CoTaskMemFree(progId);
  progId = reinterpret_cast<LPOLESTR>(uintptr_t{0xDEADBEEF});
  EXPECT_EQ(ProgIDFromCLSID(kOld, &progId), REGDB_E_CLASSNOTREG);
  EXPECT_EQ(progId, nullptr);
  EXPECT_EQ(ProgIDFromCLSID(kThing, nullptr), E_INVALIDARG);
}

}  // namespace
