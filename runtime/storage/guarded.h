// The exception guard of the storage calls.
#pragma once

#include <new>

#include "comrt/unknown.h"
#include "runtime/base/ref_counted.h"

namespace comrt {

// Runs body at the component boundary, where no exception may pass.
template <class Body>
HRESULT Guarded(Body body) noexcept {
  try {
    return body();
  } catch (const std::bad_alloc&) {
    return STG_E_INSUFFICIENTMEMORY;
  } catch (...) {
    return E_FAIL;
  }
}

}  // namespace comrt
