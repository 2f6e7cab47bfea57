// The contents of a type library, parsed from its description text:
//
//   library <libid> <major.minor> <name> "<help string>"
//   importlib <file>
//   external interface|alias <name> [<guid>]      referenced, not listed in the library
//   enum <name> ["<help>"]
//     const <name> <value>
//   interface <name> <iid> "<help>"
//     implements <base>
//     func|propget|propput <name> <memid> ["<help>"]
//       param <in,out,retval flags> <type> <name or ->
//   coclass <name> <clsid> "<help>"
//     implements [default] <interface>
//
// Types are BSTR, long, uchar, HRESULT or a name the library knows, each followed by any
// number of '*'. Lines starting with '#' are comments.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "comrt/typelib.h"

namespace comrt {

struct TlTypeRef {
  VARTYPE base = VT_EMPTY;
  HREFTYPE ref = 0;  // VT_USERDEFINED: index into the library's types
  int pointers = 0;
};

struct TlParam {
  std::u16string name;  // empty: unnamed
  USHORT flags = 0;
  TlTypeRef type;
};

struct TlFunc {
  std::u16string name;
  MEMBERID id = 0;
  INVOKEKIND kind = INVOKE_FUNC;
  std::u16string help;
  std::vector<TlParam> params;
};

struct TlConst {
  std::u16string name;
  LONG value = 0;
};

struct TlImpl {
  HREFTYPE ref = 0;
  INT flags = 0;
};

struct TlType {
  TYPEKIND kind = TKIND_INTERFACE;
  std::u16string name;
  GUID guid = GUID_NULL;
  std::u16string help;
  bool external = false;
  std::vector<TlFunc> funcs;
  std::vector<TlConst> consts;
  std::vector<TlImpl> impls;
};

struct TlLibrary {
  GUID guid = GUID_NULL;
  WORD major = 0;
  WORD minor = 0;
  std::u16string name;
  std::u16string help;
  std::vector<TlType> types;  // listed types first, in order, then external ones
  UINT listed = 0;
};

// nullopt when the text is malformed.
std::optional<TlLibrary> ParseTypeLibrary(std::string_view text);

}  // namespace comrt
