/*
 * Keeps one write transaction per thread open across nested Begin and End calls, counted by
 * depth_. Only the outermost pair touches the registry lock; inner pairs enter and leave batch
 * levels in the store that the outermost Begin chose.
 */
#include "runtime/registry/write_batch.h"

#include "runtime/registry/registry_lock.h"
#include "runtime/registry/registry_path.h"

namespace comrt::registry {

WriteBatch& WriteBatch::Current() {
  thread_local WriteBatch batch;
  return batch;
}

WriteBatch::~WriteBatch() {
  if (Active()) (void)EndOutermost(false);
}

LONG WriteBatch::Begin() {
  if (!Active()) return BeginOutermost();
  if (Lost()) return ERROR_CANTWRITE;
  const LONG rc = store_->EnterBatchLevel();
  // Counted only on success, so a failed Begin must not be matched by an End.
  if (rc == ERROR_SUCCESS) ++depth_;
  return rc;
}

LONG WriteBatch::End(bool commit) {
  if (!Active()) return ERROR_INVALID_PARAMETER;
  if (depth_ == 1) return EndOutermost(commit);
  --depth_;
  if (Lost()) return commit ? ERROR_CANTWRITE : ERROR_SUCCESS;
  return store_->LeaveBatchLevel(commit);
}

LONG WriteBatch::BeginOutermost() {
  std::string path = RegistryPath();
  RegistryLock().lock();
  RegistryStore& store = RegistryStore::ForPath(path);
  const LONG rc = store.BeginBatch();
  if (rc != ERROR_SUCCESS) {
    RegistryLock().unlock();
    return rc;
  }
  store_ = &store;
  path_ = std::move(path);
  depth_ = 1;
  return ERROR_SUCCESS;
}

LONG WriteBatch::EndOutermost(bool commit) {
  // Asked before EndBatch: once the transaction has ended, Lost() would answer true for a
  // committed batch as well.
  const bool lost = Lost();
  LONG rc = lost ? ERROR_SUCCESS : store_->EndBatch(commit);
  if (lost && commit) rc = ERROR_CANTWRITE;
  depth_ = 0;
  store_ = nullptr;
  path_.clear();
  RegistryLock().unlock();
  return rc;
}

void WriteBatch::AbandonInChild() {
  if (!Active()) return;
  store_->Abandon();
  depth_ = 0;
  store_ = nullptr;
  path_.clear();
}

}  // namespace comrt::registry
