// The calling thread's write batch: one SQLite write transaction held across many registry
// calls, so that other processes see all of it or none of it.
#pragma once

#include <string>

#include "comrt/base.h"
#include "runtime/registry/registry_store.h"

namespace comrt::registry {

class WriteBatch {
 public:
  static WriteBatch& Current();

  // A batch left open when its thread ends (or the process exits) is rolled back.
  ~WriteBatch();
  WriteBatch(const WriteBatch&) = delete;
  WriteBatch& operator=(const WriteBatch&) = delete;

  bool Active() const { return depth_ > 0; }
  // The store and file the batch holds; valid while Active().
  RegistryStore* Store() const { return store_; }
  const std::string& Path() const { return path_; }
  // True when SQLite ended the batch's transaction on its own after an error: nothing the
  // batch wrote will land, and nothing more may be written as if it would.
  bool Lost() const { return Active() && !store_->InTransaction(); }

  // The outermost Begin takes the registry lock and the file's write lock; inner ones open a
  // savepoint. The outermost End commits or rolls back and lets both go.
  [[nodiscard]] LONG Begin();
  [[nodiscard]] LONG End(bool commit);

  // In a forked child: the batch's connection is the parent's; this thread has no batch.
  void AbandonInChild();

 private:
  WriteBatch() = default;
  LONG BeginOutermost();
  LONG EndOutermost(bool commit);

  int depth_ = 0;
  RegistryStore* store_ = nullptr;
  std::string path_;
};

}  // namespace comrt::registry
