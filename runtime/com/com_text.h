// Text helpers of class loading and the categories manager: GUIDs as key names, module
// paths from registry strings.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "comrt/base.h"

namespace comrt::com {

// "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}"
std::u16string GuidText(REFGUID guid);
// The braced form only; anything else is not a GUID.
std::optional<GUID> ParseGuid(std::u16string_view text);
// %NAME% replaced by the environment variable's value, unknown names left as written.
std::string ExpandEnvironment(const std::string& text);
// A locale as the categories keep it: lower-case hexadecimal without leading zeros ("800").
std::u16string LocaleName(LCID lcid);

}  // namespace comrt::com
