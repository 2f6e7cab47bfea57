#include "runtime/registry/registry_lock.h"

#include <pthread.h>

#include "runtime/registry/registry_store.h"
#include "runtime/registry/thread_transaction.h"

namespace comrt::registry {
namespace {

// A fork waits for the registry calls, batches and snapshots of other threads and leaves no
// idle connection to the child, which SQLite connections must never cross. A batch or snapshot
// of the forking thread itself stays with the parent; the child gets none of it.
void BeforeFork() {
  ThreadTransaction& own = ThreadTransaction::Current();
  if (!own.Active()) RegistryLock().lock();
  RegistryStore::CloseAll(own.Store());
}

void AfterForkInParent() {
  if (!ThreadTransaction::Current().Active()) RegistryLock().unlock();
}

void AfterForkInChild() {
  ThreadTransaction::Current().AbandonInChild();
  RegistryLock().unlock();
}

void InstallForkHandlers() { pthread_atfork(BeforeFork, AfterForkInParent, AfterForkInChild); }

}  // namespace

std::mutex& RegistryLock() {
  static std::mutex lock;
  static std::once_flag installed;
  std::call_once(installed, InstallForkHandlers);
  return lock;
}

RegistryGuard::RegistryGuard() : owned_(!ThreadTransaction::Current().Active()) {
  if (owned_) RegistryLock().lock();
}

RegistryGuard::~RegistryGuard() {
  if (owned_) RegistryLock().unlock();
}

}  // namespace comrt::registry
