/*
 * Keeps one SQLite transaction per thread open across nested levels. The levels form a stack of
 * kinds, and the bottom entry decides whether writes are allowed at all. The outermost Begin locks
 * the registry and opens the transaction; further write levels add savepoints, further read levels
 * only a stack entry. End takes levels off in reverse order, and the last one finishes the
 * transaction, clears the state and unlocks. The lock is held between calls, so a successful Begin
 * must be paired with an End on the same thread.
 */
#include "runtime/registry/thread_transaction.h"

#include <sqlite3.h>

#include "runtime/base/sqlite_statement.h"
#include "runtime/registry/registry_lock.h"
#include "runtime/registry/registry_path.h"

namespace comrt::registry {

ThreadTransaction& ThreadTransaction::Current() {
  thread_local ThreadTransaction transaction;
  return transaction;
}

ThreadTransaction::~ThreadTransaction() {
  if (Active()) (void)EndOutermost(false);
}

LONG ThreadTransaction::Begin(Kind kind) {
  if (!Active()) return BeginOutermost(kind);
  if (kind == Kind::Write && !Writes()) return ERROR_ACCESS_DENIED;
  if (Lost()) return kind == Kind::Write ? ERROR_CANTWRITE : ERROR_CANTREAD;
  if (kind == Kind::Write) {
    // Nested savepoints can share one name, because SQLite resolves a name to the most recent
    // savepoint.
    const int rc = SqliteExec(store_->Handle(), "SAVEPOINT comrt_batch");
    if (rc != SQLITE_OK) return RegistryCode(rc, true);
  }
  levels_.push_back(kind);
  return ERROR_SUCCESS;
}

LONG ThreadTransaction::End(Kind kind, bool commit) {
  if (!Active() || levels_.back() != kind) return ERROR_INVALID_PARAMETER;
  if (levels_.size() == 1) return EndOutermost(commit);
  levels_.pop_back();
  if (kind == Kind::Read) return ERROR_SUCCESS;
  // SQLite's own rollback took the savepoints with it, so there is nothing to release; only a
  // caller that wanted to commit gets an error.
  if (Lost()) return commit ? ERROR_CANTWRITE : ERROR_SUCCESS;
  int rc = SQLITE_OK;
  // ROLLBACK TO undoes the writes but leaves the savepoint on SQLite's stack, so RELEASE must
  // follow on both paths.
  if (!commit) rc = SqliteExec(store_->Handle(), "ROLLBACK TO comrt_batch");
  if (rc == SQLITE_OK) rc = SqliteExec(store_->Handle(), "RELEASE comrt_batch");
  return RegistryCode(rc, true);
}

LONG ThreadTransaction::BeginOutermost(Kind kind) {
  std::string path = RegistryPath();
  RegistryLock().lock();
  RegistryStore& store = RegistryStore::ForPath(path);
  LONG rc = ERROR_SUCCESS;
  if (kind == Kind::Write) {
    rc = store.Prepare(true);
    if (rc == ERROR_SUCCESS) rc = RegistryCode(SqliteExec(store.Handle(), "BEGIN IMMEDIATE"), true);
  } else {
    rc = BeginSnapshot(store);
  }
  if (rc != ERROR_SUCCESS) {
    // levels_ is still empty here, so no End will come to release the lock.
    RegistryLock().unlock();
    return rc;
  }
  store_ = store.HasData() ? &store : nullptr;
  path_ = std::move(path);
  levels_.push_back(kind);
  return ERROR_SUCCESS;
}

// A read transaction takes its snapshot at its first read, so the snapshot reads at once.
LONG ThreadTransaction::BeginSnapshot(RegistryStore& store) {
  LONG rc = store.Prepare(false);
  if (rc != ERROR_SUCCESS || !store.HasData()) return rc;
  rc = RegistryCode(SqliteExec(store.Handle(), "BEGIN"), false);
  if (rc != ERROR_SUCCESS) return rc;
  SqliteStatement s(store.Handle(), "SELECT count(*) FROM reg_keys");
  if (s.Step() == SQLITE_ROW) return ERROR_SUCCESS;
  rc = RegistryCode(s.Code(), false);
  SqliteExec(store.Handle(), "ROLLBACK");
  return rc;
}

LONG ThreadTransaction::EndOutermost(bool commit) {
  LONG rc = ERROR_SUCCESS;
  if (Writes() && Lost()) {
    rc = commit ? ERROR_CANTWRITE : ERROR_SUCCESS;
  } else if (Writes()) {
    // Without commit nothing runs here; the transaction is then still open, and the check below
    // rolls it back.
    const int done = commit ? SqliteExec(store_->Handle(), "COMMIT") : SQLITE_OK;
    rc = RegistryCode(done, true);
    // A failed COMMIT can leave the transaction open; it must not outlive the batch.
    if (store_->InTransaction()) {
      const int undone = SqliteExec(store_->Handle(), "ROLLBACK");
      if (rc == ERROR_SUCCESS) rc = RegistryCode(undone, true);
    }
  } else if (store_ != nullptr && store_->InTransaction()) {
    // A snapshot wrote nothing, so COMMIT only ends its read.
    rc = RegistryCode(SqliteExec(store_->Handle(), "COMMIT"), false);
  }
  Forget();
  RegistryLock().unlock();
  return rc;
}

void ThreadTransaction::AbandonInChild() {
  if (!Active()) return;
  if (store_ != nullptr) store_->Abandon();
  // With the levels cleared, the destructor finds nothing active and runs no ROLLBACK in the
  // child.
  Forget();
}

void ThreadTransaction::Forget() {
  levels_.clear();
  store_ = nullptr;
  path_.clear();
  deleted_.Clear();
}

}  // namespace comrt::registry
