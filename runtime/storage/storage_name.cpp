/*
 * Checks and converts element names, folds them for comparison, and makes the task-memory copies
 * that Stat and the enumerator hand out.
 */
#include "storage_name.h"

#include <algorithm>
#include <cstring>

#include "comrt/alloc.h"
#include "runtime/base/text_convert.h"

namespace comrt {

bool IsValidElementName(std::u16string_view name) {
  if (name.empty() || name.size() > kMaxElementName) return false;
  return std::none_of(name.begin(), name.end(), [](char16_t c) {
    return c == 0 || c == u'\\' || c == u'/' || c == u':' || c == u'!';
  });
}

HRESULT CheckElementName(LPCOLESTR name, std::string* utf8) {
  if (name == nullptr) return STG_E_INVALIDPOINTER;
  // The scan stops after 32 characters even without a terminator; a length of 32 then fails the
  // limit of 31.
  size_t n = 0;
  while (n <= kMaxElementName && name[n] != 0) ++n;
  const std::u16string_view view(name, n);
  if (!IsValidElementName(view)) return STG_E_INVALIDNAME;
  auto converted = Utf16ToUtf8(view);
  if (!converted) return STG_E_INVALIDNAME;
  *utf8 = std::move(*converted);
  return S_OK;
}

// Non-ASCII characters consist of UTF-8 bytes outside A to Z, so they pass unchanged. SQLite's
// NOCASE folds the same 26 letters, which keeps pending and stored names in agreement.
std::string FoldName(std::string_view utf8) {
  std::string key(utf8);
  for (char& c : key) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return key;
}

LPOLESTR TaskString(std::u16string_view text) {
  auto* out = static_cast<LPOLESTR>(CoTaskMemAlloc((text.size() + 1) * sizeof(OLECHAR)));
  if (out == nullptr) return nullptr;
  if (!text.empty()) std::memcpy(out, text.data(), text.size() * sizeof(OLECHAR));
  out[text.size()] = 0;
  return out;
}

// Only out->pwcsName is ever written, so the caller should pass a zeroed out to get null when no
// name is copied.
HRESULT StartStat(const STATSTG* stat, DWORD flags, std::u16string_view name, STATSTG* out) {
  if (stat == nullptr) return STG_E_INVALIDPOINTER;
  if (flags != STATFLAG_DEFAULT && flags != STATFLAG_NONAME) return STG_E_INVALIDFLAG;
  if (flags == STATFLAG_DEFAULT && !name.empty()) {
    out->pwcsName = TaskString(name);
    if (out->pwcsName == nullptr) return STG_E_INSUFFICIENTMEMORY;
  }
  return S_OK;
}

}  // namespace comrt
