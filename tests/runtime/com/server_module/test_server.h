// Identities of the test server: two classes served by one static class object each.
#pragma once

#include "comrt/base.h"

inline constexpr CLSID CLSID_TestThing = comrt::MakeGuid("6B1E2C3A-0001-4F00-9A00-00000000A001");
inline constexpr CLSID CLSID_TestOther = comrt::MakeGuid("6B1E2C3A-0002-4F00-9A00-00000000A002");
