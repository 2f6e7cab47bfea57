/*
 * Keeps one atomic count for the module. The acquire load pairs with the releasing decrement, so a
 * reader that sees zero also sees the work done before the unlocks.
 */
#include "object/module_lock.h"

#include <atomic>

namespace vx {

namespace {
std::atomic<LONG> g_lockCount{0};
}

void ModuleLock() { g_lockCount.fetch_add(1, std::memory_order_relaxed); }
void ModuleUnlock() { g_lockCount.fetch_sub(1, std::memory_order_acq_rel); }
LONG ModuleLockCount() { return g_lockCount.load(std::memory_order_acquire); }

}  // namespace vx
