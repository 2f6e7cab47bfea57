// The process's registry lock: one registry call at a time, and a write batch or a read
// snapshot holds it from its outermost begin to its outermost end.
#pragma once

#include <mutex>

namespace comrt::registry {

// Installs the fork handlers on first use.
std::mutex& RegistryLock();

// Held for the length of one registry call; the thread that holds an open batch or snapshot
// already owns the lock and takes it no further.
class RegistryGuard {
 public:
  RegistryGuard();
  ~RegistryGuard();
  RegistryGuard(const RegistryGuard&) = delete;
  RegistryGuard& operator=(const RegistryGuard&) = delete;

 private:
  bool owned_;
};

}  // namespace comrt::registry
