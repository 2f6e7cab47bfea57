/*
 * Turns GUIDs, environment references and locale numbers into the text used for registry keys,
 * values and paths, and reads GUIDs back from key names.
 */
#include "runtime/com/com_text.h"

#include <cstdio>
#include <cstdlib>

#include "comrt/alloc.h"

namespace comrt::com {

std::u16string GuidText(REFGUID guid) {
  OLECHAR text[39] = {};
  StringFromGUID2(guid, text, 39);
  return std::u16string(text);
}

std::optional<GUID> ParseGuid(std::u16string_view text) {
  // The parser stops at a zero, so without the length check a GUID followed by a zero and more
  // text would pass.
  if (text.size() != 38) return std::nullopt;
  const std::u16string copy(text);
  GUID guid{};
  if (FAILED(IIDFromString(copy.c_str(), &guid))) return std::nullopt;
  return guid;
}

std::string ExpandEnvironment(const std::string& text) {
  std::string out;
  size_t pos = 0;
  while (pos < text.size()) {
    const size_t open = text.find('%', pos);
    const size_t close = open == std::string::npos ? open : text.find('%', open + 1);
    // A percent sign without a partner ends the search; the rest is copied as it stands.
    if (close == std::string::npos) break;
    out.append(text, pos, open - pos);
    const std::string name = text.substr(open + 1, close - open - 1);
    const char* value = name.empty() ? nullptr : std::getenv(name.c_str());
    out += value != nullptr ? std::string(value) : text.substr(open, close - open + 1);
    // Continues after the closing sign, so percent signs inside an inserted value are not expanded
    // again.
    pos = close + 1;
  }
  out.append(text, pos, std::string::npos);
  return out;
}

std::u16string LocaleName(LCID lcid) {
  char text[16];
  std::snprintf(text, sizeof text, "%x", static_cast<unsigned>(lcid));
  return std::u16string(text, text + std::char_traits<char>::length(text));
}

}  // namespace comrt::com
