// Element names and paths: validation, case folding, STATSTG names.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "comrt/base.h"
#include "comrt/objidl.h"

namespace comrt {

// Longest element name in characters, without the terminator.
inline constexpr size_t kMaxElementName = 31;

// S_OK with the name in UTF-8, STG_E_INVALIDPOINTER for null, STG_E_INVALIDNAME otherwise.
HRESULT CheckElementName(LPCOLESTR name, std::string* utf8);
// The same rule for a name read back from a file.
bool IsValidElementName(std::u16string_view name);

// The key under which names compare: ASCII letters folded to lower case.
std::string FoldName(std::string_view utf8);

// A copy in task-allocator memory for STATSTG::pwcsName; null when out of memory.
LPOLESTR TaskString(std::u16string_view text);

// What every Stat checks first: STG_E_INVALIDPOINTER for a null stat, STG_E_INVALIDFLAG for
// flags other than STATFLAG_DEFAULT and STATFLAG_NONAME, STG_E_INSUFFICIENTMEMORY when the
// name cannot be copied; S_OK with out->pwcsName set as flags ask (null for an unnamed element).
HRESULT StartStat(const STATSTG* stat, DWORD flags, std::u16string_view name, STATSTG* out);

}  // namespace comrt
