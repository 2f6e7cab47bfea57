// Boundary types, result codes and GUIDs of the component runtime.
//
// Sizes follow the original platform, not Linux: LONG and HRESULT are 32-bit,
// WCHAR is char16_t. Everything here is header-only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#if defined(COMRT_BUILDING)
// C linkage keeps the exported names unmangled, and default visibility exports them even when the
// library is compiled with hidden symbols.
#define COMRT_API extern "C" __attribute__((visibility("default")))
#else
#define COMRT_API extern "C"
#endif

using HRESULT = int32_t;
using LONG = int32_t;
using ULONG = uint32_t;
using DWORD = uint32_t;
using UINT = uint32_t;
using INT = int32_t;
using BOOL = int32_t;
using BYTE = uint8_t;
using WORD = uint16_t;
using SHORT = int16_t;
using USHORT = uint16_t;
using LONGLONG = int64_t;
using ULONGLONG = uint64_t;
using WCHAR = char16_t;
using OLECHAR = char16_t;
using LPOLESTR = OLECHAR*;
using LPCOLESTR = const OLECHAR*;
using LPWSTR = WCHAR*;
using LPCWSTR = const WCHAR*;
using BSTR = OLECHAR*;
using LCID = DWORD;
using WPARAM = uintptr_t;
using LPARAM = intptr_t;
using LRESULT = intptr_t;
using INT_PTR = intptr_t;
using UINT_PTR = uintptr_t;
using SIZE_T = size_t;
using REGSAM = DWORD;
using LSTATUS = LONG;

// The handle structs are only declared, so a handle cannot be dereferenced through this header,
// and the distinct pointer types stop an HWND from being passed where an HKEY is expected.
struct HWND__;
using HWND = HWND__*;
struct HKEY__;
using HKEY = HKEY__*;
using PHKEY = HKEY*;
struct HINSTANCE__;
using HINSTANCE = HINSTANCE__*;
using HMODULE = HINSTANCE;

constexpr BOOL TRUE = 1;
constexpr BOOL FALSE = 0;

struct LARGE_INTEGER {
  int64_t QuadPart;
};
struct ULARGE_INTEGER {
  uint64_t QuadPart;
};
// A 64-bit count split into halves: the value is high * 2^32 + low, so high 1 and low 5 mean
// 4294967301. The struct is only 4-byte aligned, so combine the halves by shifting rather than by
// casting its address to a 64-bit pointer.
struct FILETIME {
  DWORD dwLowDateTime;
  DWORD dwHighDateTime;
};
struct POINT {
  LONG x, y;
};
struct SIZE {
  LONG cx, cy;
};
struct RECT {
  LONG left, top, right, bottom;
};
using LPRECT = RECT*;
using LPCRECT = const RECT*;
struct MSG {
  HWND hwnd;
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
  DWORD time;
  POINT pt;
};
using LPMSG = MSG*;

// A GUID is 16 bytes: 32-bit, 16-bit, 16-bit fields (little-endian) and 8 bytes.
struct GUID {
  // The first three fields are integers in host order, while Data4 keeps the order of the text. On
  // a little-endian host a leading 00112233 is therefore stored as the bytes 33 22 11 00.
  uint32_t Data1;
  uint16_t Data2;
  uint16_t Data3;
  uint8_t Data4[8];
};
// The fields add up to 4 + 2 + 2 + 8 = 16 bytes, so this also proves there is no padding, which
// the bytewise comparison below depends on.
static_assert(sizeof(GUID) == 16);
using IID = GUID;
using CLSID = GUID;
using CATID = GUID;
using REFGUID = const GUID&;
using REFIID = const IID&;
using REFCLSID = const CLSID&;
using REFCATID = const CATID&;
using LPCLSID = CLSID*;

// Compares all 16 bytes at once; padding, if there were any, could make equal identifiers differ.
inline bool operator==(const GUID& a, const GUID& b) {
  return std::memcmp(&a, &b, sizeof(GUID)) == 0;
}
inline bool operator!=(const GUID& a, const GUID& b) { return !(a == b); }
inline bool IsEqualGUID(REFGUID a, REFGUID b) { return a == b; }
inline bool IsEqualIID(REFIID a, REFIID b) { return a == b; }
inline bool IsEqualCLSID(REFCLSID a, REFCLSID b) { return a == b; }

// Being inline, this is one object across all translation units, so references to it agree on its
// address.
inline constexpr GUID GUID_NULL = {0, 0, 0, {0, 0, 0, 0, 0, 0, 0, 0}};
inline constexpr GUID CLSID_NULL = GUID_NULL;

// --- Result codes (platform values) -------------------------------------
constexpr HRESULT MakeHresult(uint32_t v) { return static_cast<HRESULT>(v); }

constexpr HRESULT S_OK = 0;
// Also a success code, since it is not negative: SUCCEEDED(S_FALSE) is true. Code that needs a
// plain yes must compare with S_OK.
constexpr HRESULT S_FALSE = 1;
// The failure values have the top bit set and exceed the int32_t maximum, so they are written
// unsigned and converted, which makes them negative.
constexpr HRESULT E_NOTIMPL = MakeHresult(0x80004001u);
constexpr HRESULT E_NOINTERFACE = MakeHresult(0x80004002u);
constexpr HRESULT E_POINTER = MakeHresult(0x80004003u);
constexpr HRESULT E_ABORT = MakeHresult(0x80004004u);
constexpr HRESULT E_FAIL = MakeHresult(0x80004005u);
constexpr HRESULT E_UNEXPECTED = MakeHresult(0x8000FFFFu);
// The 0x8007 codes carry a Win32 error in their low 16 bits: this one equals
// HRESULT_FROM_WIN32(ERROR_ACCESS_DENIED), and E_INVALIDARG ends in 0x57, which is 87,
// ERROR_INVALID_PARAMETER.
constexpr HRESULT E_ACCESSDENIED = MakeHresult(0x80070005u);
constexpr HRESULT E_HANDLE = MakeHresult(0x80070006u);
constexpr HRESULT E_OUTOFMEMORY = MakeHresult(0x8007000Eu);
constexpr HRESULT E_INVALIDARG = MakeHresult(0x80070057u);

constexpr HRESULT CLASS_E_NOAGGREGATION = MakeHresult(0x80040110u);
constexpr HRESULT CLASS_E_CLASSNOTAVAILABLE = MakeHresult(0x80040111u);
constexpr HRESULT REGDB_E_READREGDB = MakeHresult(0x80040150u);
constexpr HRESULT REGDB_E_WRITEREGDB = MakeHresult(0x80040151u);
constexpr HRESULT REGDB_E_KEYMISSING = MakeHresult(0x80040152u);
constexpr HRESULT REGDB_E_INVALIDVALUE = MakeHresult(0x80040153u);
constexpr HRESULT REGDB_E_CLASSNOTREG = MakeHresult(0x80040154u);
constexpr HRESULT REGDB_E_IIDNOTREG = MakeHresult(0x80040155u);
constexpr HRESULT SELFREG_E_TYPELIB = MakeHresult(0x80040200u);
constexpr HRESULT SELFREG_E_CLASS = MakeHresult(0x80040201u);
constexpr HRESULT CO_E_NOTINITIALIZED = MakeHresult(0x800401F0u);
constexpr HRESULT CO_E_CLASSSTRING = MakeHresult(0x800401F3u);
constexpr HRESULT CO_E_APPNOTFOUND = MakeHresult(0x800401F5u);
constexpr HRESULT CO_E_DLLNOTFOUND = MakeHresult(0x800401F8u);
constexpr HRESULT CO_E_ERRORINDLL = MakeHresult(0x800401F9u);
constexpr HRESULT RPC_E_CHANGED_MODE = MakeHresult(0x80010106u);
constexpr HRESULT TYPE_E_ELEMENTNOTFOUND = MakeHresult(0x8002802Bu);
constexpr HRESULT TYPE_E_LIBNOTREGISTERED = MakeHresult(0x8002801Du);
constexpr HRESULT TYPE_E_CANTLOADLIBRARY = MakeHresult(0x80029C4Au);
constexpr HRESULT TYPE_E_INVDATAREAD = MakeHresult(0x80028018u);
constexpr HRESULT DISP_E_MEMBERNOTFOUND = MakeHresult(0x80020003u);

constexpr HRESULT STG_E_INVALIDFUNCTION = MakeHresult(0x80030001u);
// Shares the low number 2 with ERROR_FILE_NOT_FOUND but is a different HRESULT from the converted
// error, 0x80070002, so a test for one does not catch the other.
constexpr HRESULT STG_E_FILENOTFOUND = MakeHresult(0x80030002u);
constexpr HRESULT STG_E_PATHNOTFOUND = MakeHresult(0x80030003u);
constexpr HRESULT STG_E_ACCESSDENIED = MakeHresult(0x80030005u);
constexpr HRESULT STG_E_INVALIDHANDLE = MakeHresult(0x80030006u);
constexpr HRESULT STG_E_INSUFFICIENTMEMORY = MakeHresult(0x80030008u);
constexpr HRESULT STG_E_INVALIDPOINTER = MakeHresult(0x80030009u);
constexpr HRESULT STG_E_WRITEFAULT = MakeHresult(0x8003001Du);
constexpr HRESULT STG_E_READFAULT = MakeHresult(0x8003001Eu);
constexpr HRESULT STG_E_LOCKVIOLATION = MakeHresult(0x80030021u);
constexpr HRESULT STG_E_FILEALREADYEXISTS = MakeHresult(0x80030050u);
constexpr HRESULT STG_E_INVALIDPARAMETER = MakeHresult(0x80030057u);
constexpr HRESULT STG_E_MEDIUMFULL = MakeHresult(0x80030070u);
constexpr HRESULT STG_E_INVALIDHEADER = MakeHresult(0x800300FBu);
constexpr HRESULT STG_E_INVALIDNAME = MakeHresult(0x800300FCu);
constexpr HRESULT STG_E_UNIMPLEMENTEDFUNCTION = MakeHresult(0x800300FEu);
constexpr HRESULT STG_E_INVALIDFLAG = MakeHresult(0x800300FFu);
constexpr HRESULT STG_E_REVERTED = MakeHresult(0x80030102u);
constexpr HRESULT STG_E_DOCFILECORRUPT = MakeHresult(0x80030109u);

// Win32 error codes returned by the registry calls.
constexpr LONG ERROR_SUCCESS = 0;
// These errors are positive, so FAILED(ERROR_FILE_NOT_FOUND) is false. Compare registry results
// with ERROR_SUCCESS, and convert them with HRESULT_FROM_WIN32 before returning them as an
// HRESULT.
constexpr LONG ERROR_FILE_NOT_FOUND = 2;
constexpr LONG ERROR_PATH_NOT_FOUND = 3;
constexpr LONG ERROR_ACCESS_DENIED = 5;
constexpr LONG ERROR_INVALID_HANDLE = 6;
constexpr LONG ERROR_NOT_ENOUGH_MEMORY = 8;
constexpr LONG ERROR_INVALID_DATA = 13;
constexpr LONG ERROR_OUTOFMEMORY = 14;
constexpr LONG ERROR_INVALID_PARAMETER = 87;
constexpr LONG ERROR_BUSY = 170;
constexpr LONG ERROR_MORE_DATA = 234;
constexpr LONG ERROR_NO_MORE_ITEMS = 259;
constexpr LONG ERROR_BADDB = 1009;
constexpr LONG ERROR_BADKEY = 1010;
constexpr LONG ERROR_CANTOPEN = 1011;
constexpr LONG ERROR_CANTREAD = 1012;
constexpr LONG ERROR_CANTWRITE = 1013;
constexpr LONG ERROR_REGISTRY_CORRUPT = 1015;
constexpr LONG ERROR_KEY_DELETED = 1018;

// Only the sign is tested, so every non-negative code counts as success.
constexpr bool SUCCEEDED(HRESULT hr) { return hr >= 0; }
constexpr bool FAILED(HRESULT hr) { return hr < 0; }
// Zero stays S_OK and a negative value, already an HRESULT, passes unchanged. A positive error
// keeps its low 16 bits: ERROR_KEY_DELETED, 1018 or 0x3FA, becomes 0x800703FA.
constexpr HRESULT HRESULT_FROM_WIN32(LONG e) {
  return e <= 0 ? static_cast<HRESULT>(e)
                : static_cast<HRESULT>((static_cast<uint32_t>(e) & 0xFFFFu) | 0x80070000u);
}

namespace comrt {
// Does no validation: a character that is neither a decimal digit nor a to f is computed as if it
// were A to F, so callers must pass hexadecimal digits only.
constexpr uint32_t HexDigit(char c) {
  return c >= '0' && c <= '9'   ? static_cast<uint32_t>(c - '0')
         : c >= 'a' && c <= 'f' ? static_cast<uint32_t>(c - 'a' + 10)
                                : static_cast<uint32_t>(c - 'A' + 10);
}
// Each digit shifts the earlier ones up by four bits: "1A" gives 1, then 16 + 10 = 26. Eight
// digits fill the result; with more, the leading ones would be shifted out.
constexpr uint32_t HexField(const char* s, int n) {
  uint32_t v = 0;
  for (int i = 0; i < n; ++i) v = (v << 4) | HexDigit(s[i]);
  return v;
}
// GUID from its registry form without braces, "XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX".
constexpr GUID MakeGuid(const char (&s)[37]) {
  // The parameter type admits only arrays of 37 characters, 36 of text and the terminator, so a
  // literal with braces does not compile. The dashes sit at 8, 13, 18 and 23, hence the field
  // starts at 9, 14, 19 and 24; the dashes themselves are not checked.
  GUID g{HexField(s, 8),
         static_cast<uint16_t>(HexField(s + 9, 4)),
         static_cast<uint16_t>(HexField(s + 14, 4)),
         {}};
  // The fourth group is read as two separate bytes, not as a 16-bit number, so its text order is
  // kept on any host.
  g.Data4[0] = static_cast<uint8_t>(HexField(s + 19, 2));
  g.Data4[1] = static_cast<uint8_t>(HexField(s + 21, 2));
  // The last group supplies the other six bytes, from offsets 24, 26 and so on to 34, ending just
  // before the terminator at 36.
  for (int i = 0; i < 6; ++i) g.Data4[2 + i] = static_cast<uint8_t>(HexField(s + 24 + 2 * i, 2));
  return g;
}
}  // namespace comrt
