// Internal failure codes. Every failure below the component boundary throws one of these by
// value; component methods catch everything and return E_FAIL.
#pragma once

#include <cstdint>

enum Errors : int32_t {
  ERR_NO_MEMORY = 2,
  ERR_BAD_FORMAT = 6,
  ERR_BAD_ARGUMENT = 8,
  ERR_READ = 17,
  ERR_WRITE = 18,
  ERR_OPEN = 22,
  ERR_INTERNAL = 29,
  ERR_SEEK = 35,
  ERR_BAD_BUFFER = 43,
  ERR_UNSUPPORTED = 56,
  ERR_REGISTRY_KEY = 58,
  ERR_REGISTRY_VALUE = 59,
};
