// The clock that seeds the dither phase; only its milliseconds field matters.
#pragma once

#include <cstdint>

namespace vx {

// Milliseconds field (0..999) of the current time.
uint32_t CurrentMilliseconds();

// Replaces the clock (null restores the system clock). For tests.
void SetMillisecondsSourceForTesting(uint32_t (*source)());

}  // namespace vx
