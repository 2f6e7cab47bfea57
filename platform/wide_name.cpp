/*
 * Passes every conversion on to the runtime and adds the null test, which must come first because
 * measuring a null name for a string view is undefined.
 */
#include "platform/wide_name.h"

#include "runtime/base/text_convert.h"

namespace vx {

std::optional<std::string> WideToUtf8(const char16_t* name, size_t length) {
  if (name == nullptr) return std::nullopt;
  return comrt::FileNameFromUtf16(std::u16string_view(name, length));
}

std::optional<std::string> WideToUtf8(const char16_t* name) {
  if (name == nullptr) return std::nullopt;
  return comrt::FileNameFromUtf16(std::u16string_view(name));
}

std::u16string Utf8ToWide(const std::string& text) { return comrt::FileNameToUtf16(text); }

FILE* WideFopen(const char16_t* name, const char* mode) {
  const auto path = WideToUtf8(name);
  // Refused before fopen runs, so errno tells the caller nothing about this null.
  if (!path || path->empty()) return nullptr;
  return std::fopen(path->c_str(), mode);
}

}  // namespace vx
