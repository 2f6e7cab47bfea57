/*
 * Yields the milliseconds within the current second, so 987,654,321 ns gives 987, unless a
 * replacement source is set, whose result is reduced modulo 1000.
 */
#include "platform/clock.h"

#include <atomic>
#include <ctime>

namespace vx {

namespace {
std::atomic<uint32_t (*)()> g_source{nullptr};
}

uint32_t CurrentMilliseconds() {
  if (auto* source = g_source.load(std::memory_order_relaxed)) return source() % 1000;
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  return static_cast<uint32_t>(ts.tv_nsec / 1000000) % 1000;
}

void SetMillisecondsSourceForTesting(uint32_t (*source)()) { g_source.store(source); }

}  // namespace vx
