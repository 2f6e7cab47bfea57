// Self-registration: the proxy/stub, each class's registrar script, the type library and
// the format classes' category memberships.
#pragma once

#include "comrt/base.h"

namespace vx {

// S_OK, or the failure of the first step that failed; earlier steps stay in effect.
HRESULT RegisterServer();
// Removes what RegisterServer wrote, except the type library: S_OK, or the first failure
// (a registry that cannot be written, a step that failed while the others still ran).
HRESULT UnregisterServer();

// Adds clsid to (or withdraws it from) category catid, which must be CATID_ImageImport or
// CATID_ImageExport (E_FAIL otherwise). Withdrawing the last member removes the category.
HRESULT RegisterCategory(bool doRegister, REFCLSID clsid, REFCATID catid);

}  // namespace vx
