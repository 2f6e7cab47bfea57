#include "storage_name.h"

#include <algorithm>
#include <cstring>

#include "comrt/alloc.h"

namespace comrt {

namespace {
void AppendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

bool IsSurrogate(char32_t c) { return c >= 0xD800 && c <= 0xDFFF; }

// Decodes one UTF-8 sequence at text[i]; advances i. Returns nullopt on a malformed sequence.
std::optional<char32_t> NextUtf8(std::string_view text, size_t& i) {
  const auto lead = static_cast<unsigned char>(text[i]);
  size_t extra = 0;
  char32_t c = 0;
  char32_t least = 0;
  if (lead < 0x80) {
    ++i;
    return lead;
  } else if ((lead & 0xE0) == 0xC0) {
    extra = 1, c = lead & 0x1F, least = 0x80;
  } else if ((lead & 0xF0) == 0xE0) {
    extra = 2, c = lead & 0x0F, least = 0x800;
  } else if ((lead & 0xF8) == 0xF0) {
    extra = 3, c = lead & 0x07, least = 0x10000;
  } else {
    return std::nullopt;
  }
  if (text.size() - i <= extra) return std::nullopt;
  for (size_t k = 1; k <= extra; ++k) {
    const auto b = static_cast<unsigned char>(text[i + k]);
    if ((b & 0xC0) != 0x80) return std::nullopt;
    c = (c << 6) | (b & 0x3F);
  }
  if (c < least || c > 0x10FFFF || IsSurrogate(c)) return std::nullopt;
  i += extra + 1;
  return c;
}
}  // namespace

std::optional<std::string> StorageUtf16ToUtf8(std::u16string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    char32_t c = text[i];
    if (c >= 0xD800 && c <= 0xDBFF) {
      if (i + 1 >= text.size() || text[i + 1] < 0xDC00 || text[i + 1] > 0xDFFF) return std::nullopt;
      c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
      ++i;
    } else if (IsSurrogate(c)) {
      return std::nullopt;
    }
    AppendUtf8(out, c);
  }
  return out;
}

std::optional<std::u16string> StorageUtf8ToUtf16(std::string_view text) {
  std::u16string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    const auto c = NextUtf8(text, i);
    if (!c) return std::nullopt;
    if (*c >= 0x10000) {
      out += static_cast<char16_t>(0xD800 + ((*c - 0x10000) >> 10));
      out += static_cast<char16_t>(0xDC00 + ((*c - 0x10000) & 0x3FF));
    } else {
      out += static_cast<char16_t>(*c);
    }
  }
  return out;
}

bool IsValidElementName(std::u16string_view name) {
  if (name.empty() || name.size() > kMaxElementName) return false;
  return std::none_of(name.begin(), name.end(), [](char16_t c) {
    return c == 0 || c == u'\\' || c == u'/' || c == u':' || c == u'!';
  });
}

HRESULT CheckElementName(LPCOLESTR name, std::string* utf8) {
  if (name == nullptr) return STG_E_INVALIDPOINTER;
  size_t n = 0;
  while (n <= kMaxElementName && name[n] != 0) ++n;
  const std::u16string_view view(name, n);
  if (!IsValidElementName(view)) return STG_E_INVALIDNAME;
  auto converted = StorageUtf16ToUtf8(view);
  if (!converted) return STG_E_INVALIDNAME;
  *utf8 = std::move(*converted);
  return S_OK;
}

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

}  // namespace comrt
