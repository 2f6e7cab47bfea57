// File names between the file system's bytes and UTF-16: any bytes come back unchanged from
// the round trip, any UTF-16 converts or is refused without harm, and where the strict rule for
// text converts at all it agrees with the file names' rule.
//
// Input: the bytes of a name; read a second time as UTF-16 code units, a wide name.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/wide_name.h"
#include "runtime/base/text_convert.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string bytes(reinterpret_cast<const char*>(data), size);
  if (bytes.find('\0') == std::string::npos) {
    const std::u16string wide = vx::Utf8ToWide(bytes);
    const auto back = vx::WideToUtf8(wide.data(), wide.size());
    if (!back || *back != bytes) std::abort();
    const auto text = comrt::Utf8ToUtf16(bytes);
    if (text && *text != wide) std::abort();
  }
  std::u16string units(size / 2, u'\0');
  if (!units.empty()) std::memcpy(units.data(), data, units.size() * 2);
  const auto converted = vx::WideToUtf8(units.data(), units.size());
  if (converted) {
    // What converts names a file: it reads back as itself.
    const std::u16string again = vx::Utf8ToWide(*converted);
    if (vx::WideToUtf8(again.data(), again.size()) != converted) std::abort();
  }
  const auto text = comrt::Utf16ToUtf8(units);
  if (text && units.find(u'\0') == std::u16string::npos && text != converted) std::abort();
  return 0;
}
