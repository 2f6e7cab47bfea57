// What a call that reports failure by throwing an error value threw.
#pragma once

#include <utility>

namespace vxtest {

// The Error value that f throws, or Error{} (zero) when f returns normally.
template <class Error, class F>
Error Thrown(F&& f) {
  try {
    std::forward<F>(f)();
  } catch (Error e) {
    return e;
  }
  return static_cast<Error>(0);
}

}  // namespace vxtest
