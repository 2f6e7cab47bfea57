// ITypeLib and ITypeInfo over a parsed type library.
#pragma once

#include <memory>

#include "runtime/typelib/type_library_model.h"

namespace comrt {

// A new library object with one reference.
ITypeLib* CreateTypeLib(std::shared_ptr<const TlLibrary> model);

}  // namespace comrt
