// Task allocator, length-prefixed wide strings and GUID text conversion.
#pragma once

#include "comrt/base.h"

// Task allocator: memory handed across the component boundary.
COMRT_API void* CoTaskMemAlloc(SIZE_T cb);
COMRT_API void* CoTaskMemRealloc(void* pv, SIZE_T cb);
COMRT_API void CoTaskMemFree(void* pv);

// BSTR: a 32-bit byte count immediately before the characters, a terminating zero after them.
COMRT_API BSTR SysAllocString(const OLECHAR* psz);
COMRT_API BSTR SysAllocStringLen(const OLECHAR* pch, UINT cch);
COMRT_API void SysFreeString(BSTR bstr);
COMRT_API UINT SysStringLen(BSTR bstr);
COMRT_API UINT SysStringByteLen(BSTR bstr);

// "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}" (38 characters); returns characters written
// including the terminator, or 0 when cchMax is below 39.
COMRT_API int StringFromGUID2(REFGUID guid, LPOLESTR lpsz, int cchMax);
// Parses the braced form; CO_E_CLASSSTRING on bad text (CLSIDFromString also accepts a ProgID
// once the registry knows it).
COMRT_API HRESULT CLSIDFromString(LPCOLESTR lpsz, LPCLSID pclsid);
COMRT_API HRESULT IIDFromString(LPCOLESTR lpsz, IID* piid);
COMRT_API HRESULT StringFromCLSID(REFCLSID clsid, LPOLESTR* lplpsz);
