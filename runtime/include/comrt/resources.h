// Module resources: a module carries its resources (registrar scripts, string table, type
// library, dialog templates) as data compiled into it, and exports one lookup function by
// which the runtime reaches them.
//
// A module handle (HINSTANCE) is the handle dlopen gives for the module.
#pragma once

#include "comrt/base.h"

// Resource types.
inline constexpr char RT_REGISTRY[] = "REGISTRY";  // registrar script, 8-bit text
inline constexpr char RT_TYPELIB[] = "TYPELIB";    // type-library description
inline constexpr char RT_STRING[] = "STRING";      // one string-table entry, UTF-8
inline constexpr char RT_DIALOG[] = "DIALOG";      // dialog template
inline constexpr char RT_DLGINIT[] = "DLGINIT";    // a dialog's control-initialisation data

// The lookup function a module exports under this name: the bytes of resource (type, id)
// and their count, or null when the module has no such resource.
inline constexpr char COMRT_RESOURCE_LOOKUP[] = "ComrtModuleResource";
using ComrtResourceLookup = const BYTE* (*)(const char* type, UINT id, DWORD* size);

// Finds resource (type, id) of module. S_OK with the bytes (owned by the module, valid while
// it stays loaded); E_INVALIDARG for a null handle, E_POINTER for null outputs,
// TYPE_E_ELEMENTNOTFOUND when the module exports no lookup or lacks the resource.
COMRT_API HRESULT ComrtFindResource(HINSTANCE module, const char* type, UINT id, const BYTE** data,
                                    DWORD* size);

// Copies string-table entry id of module into buffer (UTF-16, truncated to fit, always
// terminated when size > 0); returns the characters copied, 0 when the string is missing.
// With size 0, *buffer receives nothing and the string's length is returned.
COMRT_API INT LoadStringW(HINSTANCE module, UINT id, LPWSTR buffer, INT size);

// The real absolute path of the module that holds address (symbolic links and relative
// names resolved), UTF-8 in a task-allocator string; null when address is in no module.
COMRT_API char* ComrtModulePathOf(const void* address);

// The handle of the loaded module that holds address, or null. The module stays loaded by
// whoever loaded it; no reference is taken.
COMRT_API HINSTANCE ComrtModuleHandleOf(const void* address);

// The real absolute path of a loaded module, UTF-8 in a task-allocator string, or null.
COMRT_API char* ComrtModuleFileName(HINSTANCE module);
