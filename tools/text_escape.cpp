#include "tools/text_escape.h"

#include <cstdio>

#include "platform/wide_name.h"

namespace cli {

namespace {

bool IsEscapedByte(char16_t u) { return u >= 0xDC80 && u <= 0xDCFF; }

std::string Hex(const char* format, unsigned value) {
  char text[8];
  std::snprintf(text, sizeof text, format, value);
  return text;
}

// Walks the UTF-16 form of the bytes (where every byte that is not UTF-8 is a lone surrogate)
// and replaces each unit that escape() answers for; the rest goes out as UTF-8 again.
template <class Escape>
std::string Render(const std::string& bytes, Escape escape) {
  const std::u16string wide = vx::Utf8ToWide(bytes);
  std::string out;
  size_t run = 0;
  auto flush = [&](size_t end) {
    if (end > run) out += vx::WideToUtf8(wide.data() + run, end - run).value_or("?");
  };
  for (size_t i = 0; i < wide.size(); ++i) {
    const std::string replacement = escape(wide[i]);
    if (replacement.empty()) continue;
    flush(i);
    out += replacement;
    run = i + 1;
  }
  flush(wide.size());
  return out;
}

}  // namespace

std::string ShownText(const std::string& bytes) {
  return Render(bytes, [](char16_t u) -> std::string {
    if (IsEscapedByte(u)) return Hex("\\x%02X", u - 0xDC00u);
    if (u < 0x20 || u == 0x7F) return Hex("\\x%02X", u);
    return {};
  });
}

std::string JsonString(const std::string& bytes) {
  return "\"" +
         Render(bytes,
                [](char16_t u) -> std::string {
                  if (u == '"') return "\\\"";
                  if (u == '\\') return "\\\\";
                  if (u == '\n') return "\\n";
                  if (u == '\t') return "\\t";
                  if (u < 0x20 || IsEscapedByte(u)) return Hex("\\u%04x", u);
                  return {};
                }) +
         "\"";
}

}  // namespace cli
