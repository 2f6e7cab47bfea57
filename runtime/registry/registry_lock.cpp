#include "runtime/registry/registry_lock.h"

#include <pthread.h>

#include "runtime/registry/registry_store.h"
#include "runtime/registry/write_batch.h"

namespace comrt::registry {
namespace {

// A fork waits for the registry calls and batches of other threads and leaves no idle
// connection to the child, which SQLite connections must never cross. A batch of the forking
// thread itself stays with the parent; the child gets none of it.
void BeforeFork() {
  WriteBatch& batch = WriteBatch::Current();
  if (!batch.Active()) RegistryLock().lock();
  RegistryStore::CloseAll(batch.Active() ? batch.Store() : nullptr);
}

void AfterForkInParent() {
  if (!WriteBatch::Current().Active()) RegistryLock().unlock();
}

void AfterForkInChild() {
  WriteBatch::Current().AbandonInChild();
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

RegistryGuard::RegistryGuard() : owned_(!WriteBatch::Current().Active()) {
  if (owned_) RegistryLock().lock();
}

RegistryGuard::~RegistryGuard() {
  if (owned_) RegistryLock().unlock();
}

}  // namespace comrt::registry
