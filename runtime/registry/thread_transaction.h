// The calling thread's transaction across many registry calls: a write batch, which other
// processes see all of or none of, or a read snapshot, which reads one state of the registry
// whatever other processes commit meanwhile.
#pragma once

#include <string>
#include <vector>

#include "comrt/base.h"
#include "runtime/registry/registry_store.h"
#include "runtime/registry/store_transaction.h"

namespace comrt::registry {

class ThreadTransaction {
 public:
  enum class Kind { Write, Read };

  static ThreadTransaction& Current();

  // A transaction left open when its thread ends (or the process exits) is rolled back.
  ~ThreadTransaction();
  ThreadTransaction(const ThreadTransaction&) = delete;
  ThreadTransaction& operator=(const ThreadTransaction&) = delete;

  bool Active() const { return !levels_.empty(); }
  // True for a write batch; a snapshot refuses writes.
  bool Writes() const { return Active() && levels_.front() == Kind::Write; }
  // A snapshot of a registry that had no file when it began: everything reads as missing.
  bool Empty() const { return Active() && store_ == nullptr; }
  // The store and file the transaction holds; valid while Active() (the store only when not
  // Empty()).
  RegistryStore* Store() const { return store_; }
  const std::string& Path() const { return path_; }
  // True when SQLite ended the transaction on its own after an error: nothing the batch wrote
  // will land, and nothing more may be written or read as if it would.
  bool Lost() const { return Active() && store_ != nullptr && !store_->InTransaction(); }
  // The keys the batch has deleted so far.
  DeletedKeys& Deleted() { return deleted_; }

  // The outermost Begin takes the registry lock and the file's lock (for a batch the write
  // lock, for a snapshot a read mark on the file's current state); inner write levels open a
  // savepoint. A write level inside a snapshot is refused with ERROR_ACCESS_DENIED; a snapshot
  // inside a batch reads the batch. Ends must match their begins' kinds.
  [[nodiscard]] LONG Begin(Kind kind);
  // commit: keep the level's writes (ignored for a snapshot level).
  [[nodiscard]] LONG End(Kind kind, bool commit);

  // In a forked child: the transaction's connection is the parent's; this thread has none.
  void AbandonInChild();

 private:
  ThreadTransaction() = default;
  LONG BeginOutermost(Kind kind);
  LONG EndOutermost(bool commit);
  LONG BeginSnapshot(RegistryStore& store);
  void Forget();

  std::vector<Kind> levels_;
  RegistryStore* store_ = nullptr;
  std::string path_;
  DeletedKeys deleted_;
};

}  // namespace comrt::registry
