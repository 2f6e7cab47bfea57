// OleCreatePropertyFrame's checks before anything is shown.
#include <gtest/gtest.h>

#include "comrt/com.h"
#include "comrt/ui.h"
#include "runtime/testing/comrt_testing.h"
#include "tests/support/test_support.h"

namespace {

constexpr CLSID kUnregistered = comrt::MakeGuid("6F1D4B7A-9C2E-4E8B-A1D3-5B7C9E0F2A41");

// Counts how often a key is asked for and supplies none, so a test can tell whether the frame got
// as far as reading input.
BOOL CountingSource(void* context, ComrtKey*) {
  ++*static_cast<int*>(context);
  return FALSE;
}

HRESULT Frame(ULONG cObjects, IUnknown** objects, ULONG cPages, CLSID* pages) {
  return OleCreatePropertyFrame(nullptr, 0, 0, u"Export Image", cObjects, objects, cPages, pages, 0,
                                0, nullptr);
}

// The three cases are no pages at all, a page count without its array, and an object count without
// its array.
TEST(OleCreatePropertyFrame, RefusesMissingArrays) {
  CLSID pages[] = {kUnregistered};
  EXPECT_EQ(Frame(0, nullptr, 0, pages), E_INVALIDARG);
  EXPECT_EQ(Frame(0, nullptr, 1, nullptr), E_INVALIDARG);
  EXPECT_EQ(Frame(1, nullptr, 1, pages), E_INVALIDARG);
}

TEST(OleCreatePropertyFrame, WithoutATerminalFailsBeforeCreatingAnyPage) {
  vxtest::TempDir temp;
  ComrtSetTerminalForTesting((temp / "no-terminal").c_str());
  CLSID pages[] = {kUnregistered};
  // A class that cannot be created would answer its own code; the terminal is asked first.
  EXPECT_EQ(Frame(0, nullptr, 1, pages), E_FAIL);
  ComrtSetTerminalForTesting(nullptr);
}

TEST(OleCreatePropertyFrame, ReportsAPageClassThatCannotBeCreated) {
  vxtest::TempDir temp;
  int keysAsked = 0;
  ComrtSetKeySourceForTesting(CountingSource, &keysAsked);
  CLSID pages[] = {kUnregistered};
  EXPECT_EQ(Frame(0, nullptr, 1, pages), REGDB_E_CLASSNOTREG);
  // The page class fails before the frame waits for input, so the source is never called.
  EXPECT_EQ(keysAsked, 0);
  // keysAsked is a local variable, so the source pointing at it must be removed before the test
  // returns.
  ComrtSetKeySourceForTesting(nullptr, nullptr);
}

}  // namespace
