// Writes or removes what a parsed registry script describes.
#pragma once

#include "runtime/registrar/registrar_script.h"

namespace comrt {

// Registration: ForceRemove keys are deleted with their subkeys first, Delete keys are only
// deleted, every other key is created (or opened) and given its values and subkeys.
HRESULT RegisterScript(const RegistrarScript& script, HKEY root);

// Unregistration: ForceRemove keys go with everything beneath them; NoRemove keys stay
// while their contents are unregistered; other keys lose the named values and subkeys the
// script lists and go when nothing else is left in them. Missing keys are skipped.
HRESULT UnregisterScript(const RegistrarScript& script, HKEY root);

}  // namespace comrt
