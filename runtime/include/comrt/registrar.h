// The registrar: runs a registry script against the classes root, to register or to
// unregister what it describes.
//
//   HKCR
//   {
//     Some.Name.1 = s 'Some Class'
//     {
//       CLSID = s '{...}'
//     }
//     NoRemove CLSID
//     {
//       ForceRemove {...} = s 'Some Class'
//       {
//         InprocServer32 = s '%MODULE%'
//         {
//           val ThreadingModel = s 'Both'
//         }
//       }
//     }
//   }
//
// Values are typed s (string), e (expandable string), d (32-bit number) or b (hex bytes).
// Text in quotes doubles a quote to include it; %NAME% is replaced by the value of a
// replacement variable and %% gives one percent sign. A key marked NoRemove is never
// deleted, ForceRemove deletes the key with its subkeys before writing it and on
// unregistration, Delete deletes the key at registration. A script that does not parse
// writes nothing.
#pragma once

#include "comrt/base.h"

// A replacement variable: %name% in the script becomes value. Both are UTF-8; a value may
// also be a path's bytes, which need not be, and reach the registry as a file name's do (a
// byte that is no part of UTF-8 as the lone surrogate U+DC80..U+DCFF).
struct COMRT_REPLACEMENT {
  const char* name;
  const char* value;
};

// The registrar's failure code for a script that does not parse.
constexpr HRESULT DISP_E_EXCEPTION = MakeHresult(0x80020009u);

// Runs script (8-bit text, UTF-8) to register (doRegister non-zero) or to unregister.
// S_OK; DISP_E_EXCEPTION when the script does not parse (nothing written); E_POINTER for a
// null script with a non-zero length; the registry's failure as an HRESULT otherwise.
COMRT_API HRESULT ComrtRegistrarRunScript(const char* script, SIZE_T length,
                                          const COMRT_REPLACEMENT* replacements, ULONG count,
                                          BOOL doRegister);

// Runs resource (RT_REGISTRY, id) of module; TYPE_E_ELEMENTNOTFOUND without that resource.
COMRT_API HRESULT ComrtUpdateRegistryFromResource(HINSTANCE module, UINT id, BOOL doRegister,
                                                  const COMRT_REPLACEMENT* replacements,
                                                  ULONG count);
