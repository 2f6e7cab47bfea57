/*
 * Converts GUIDs to and from the braced text form, writing upper-case digits and accepting either
 * case. Formatting fills the caller's buffer, or task memory allocated for exactly one such text.
 * Parsing moves one pointer through the text and fills a local GUID, which is copied out only when
 * the whole text has matched.
 */
#include <cstdio>

#include "comrt/alloc.h"

namespace {
constexpr char kDigits[] = "0123456789ABCDEF";

void PutHex(OLECHAR*& out, uint32_t value, int digits) {
  for (int i = digits - 1; i >= 0; --i)
    *out++ = static_cast<OLECHAR>(kDigits[(value >> (4 * i)) & 15]);
}

int HexValue(OLECHAR c) {
  if (c >= u'0' && c <= u'9') return c - u'0';
  if (c >= u'a' && c <= u'f') return c - u'a' + 10;
  if (c >= u'A' && c <= u'F') return c - u'A' + 10;
  return -1;
}

// Stops on the first character that is not a digit, so a text that ends early fails at its
// terminating zero and nothing past it is read.
bool ReadHex(const OLECHAR*& in, int digits, uint32_t& value) {
  value = 0;
  for (int i = 0; i < digits; ++i) {
    const int v = HexValue(*in);
    if (v < 0) return false;
    value = (value << 4) | static_cast<uint32_t>(v);
    ++in;
  }
  return true;
}

bool Expect(const OLECHAR*& in, OLECHAR c) {
  if (*in != c) return false;
  ++in;
  return true;
}

bool ParseBraced(const OLECHAR* in, GUID& g) {
  uint32_t v = 0;
  if (!Expect(in, u'{') || !ReadHex(in, 8, v)) return false;
  g.Data1 = v;
  if (!Expect(in, u'-') || !ReadHex(in, 4, v)) return false;
  g.Data2 = static_cast<uint16_t>(v);
  if (!Expect(in, u'-') || !ReadHex(in, 4, v)) return false;
  g.Data3 = static_cast<uint16_t>(v);
  if (!Expect(in, u'-')) return false;
  for (int i = 0; i < 8; ++i) {
    // The last dash falls inside Data4, after its first two bytes: the groups have 8, 4, 4, 4 and
    // 12 digits.
    if (i == 2 && !Expect(in, u'-')) return false;
    if (!ReadHex(in, 2, v)) return false;
    g.Data4[i] = static_cast<uint8_t>(v);
  }
  return Expect(in, u'}') && *in == 0;
}
}  // namespace

COMRT_API int StringFromGUID2(REFGUID guid, LPOLESTR lpsz, int cchMax) {
  // 32 digits, 4 dashes and 2 braces make 38 characters; the terminating zero makes 39.
  if (lpsz == nullptr || cchMax < 39) return 0;
  OLECHAR* out = lpsz;
  *out++ = u'{';
  PutHex(out, guid.Data1, 8);
  *out++ = u'-';
  PutHex(out, guid.Data2, 4);
  *out++ = u'-';
  PutHex(out, guid.Data3, 4);
  *out++ = u'-';
  for (int i = 0; i < 8; ++i) {
    if (i == 2) *out++ = u'-';
    PutHex(out, guid.Data4[i], 2);
  }
  *out++ = u'}';
  *out = 0;
  return 39;
}

COMRT_API HRESULT IIDFromString(LPCOLESTR lpsz, IID* piid) {
  if (piid == nullptr) return E_INVALIDARG;
  if (lpsz == nullptr) {
    *piid = GUID_NULL;
    return S_OK;
  }
  GUID g{};
  if (!ParseBraced(lpsz, g)) return CO_E_CLASSSTRING;
  *piid = g;
  return S_OK;
}

COMRT_API HRESULT StringFromCLSID(REFCLSID clsid, LPOLESTR* lplpsz) {
  if (lplpsz == nullptr) return E_INVALIDARG;
  auto* text = static_cast<LPOLESTR>(CoTaskMemAlloc(39 * sizeof(OLECHAR)));
  if (text == nullptr) return E_OUTOFMEMORY;
  StringFromGUID2(clsid, text, 39);
  *lplpsz = text;
  return S_OK;
}

COMRT_API HRESULT CLSIDFromString(LPCOLESTR lpsz, LPCLSID pclsid) {
  if (pclsid == nullptr) return E_INVALIDARG;
  // IIDFromString leaves its target alone when parsing fails, so the target is cleared here. A
  // null string is no failure: it gives GUID_NULL and S_OK.
  const HRESULT hr = IIDFromString(lpsz, pclsid);
  if (FAILED(hr)) *pclsid = GUID_NULL;
  return hr;
}
