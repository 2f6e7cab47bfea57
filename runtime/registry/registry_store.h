// The registry's SQLite file: the connection to it and its schema. Keys form a tree below the
// classes root (id 0); values keep their creation order. What is read and written through the
// connection is in StoreTransaction; the thread's batches and snapshots in ThreadTransaction.
#pragma once

#include <sys/types.h>

#include <ctime>
#include <optional>
#include <string>

#include "comrt/base.h"

struct sqlite3;

namespace comrt::registry {

// One open database file per path and process. Not thread-safe: callers hold the registry
// lock.
class RegistryStore {
 public:
  // The store for path, opened (or created, for writing) on demand. A file that does not
  // exist yet reads as an empty registry.
  static RegistryStore& ForPath(const std::string& path);
  // Closes every connection but keep's (each reopens on demand), so that no SQLite state
  // crosses a fork into the child.
  static void CloseAll(const RegistryStore* keep = nullptr);

  ~RegistryStore() { Close(); }
  RegistryStore(const RegistryStore&) = delete;
  RegistryStore& operator=(const RegistryStore&) = delete;

  // Makes the connection ready for reading or writing; ERROR_SUCCESS or a failure code:
  // ERROR_BADDB for a file that SQLite finds damaged, ERROR_ACCESS_DENIED for writing to a
  // file that cannot be written. A file that cannot be written still serves reads.
  LONG Prepare(bool write);
  // False when there is no file or no registry tables in it: reads find nothing.
  bool HasData() const { return db_ != nullptr && schemaReady_; }
  sqlite3* Handle() const { return db_; }
  const std::string& Path() const { return path_; }
  // False once SQLite has ended an open transaction on its own after an I/O or memory error.
  bool InTransaction() const;
  // Lets the file go, so that it can be moved away; the next Prepare opens whatever is there.
  void Close();
  // In a forked child: the connection belongs to the parent's open transaction, so it is
  // neither used nor closed here, and the file stays unusable in this process (SQLite keeps
  // its lock state per file and process, and that state is the parent's).
  void Abandon();

 private:
  explicit RegistryStore(std::string path) : path_(std::move(path)) {}
  LONG OpenExisting();
  LONG OpenForWriting();
  LONG CheckSchema();
  LONG Fail(int sqliteCode, bool write);
  bool StillDamaged() const;

  // What the file looked like when SQLite found it damaged, so that later calls answer at once
  // until the file changes (a repair in another process, say).
  struct FileStamp {
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    timespec modified{};
  };

  std::string path_;
  std::optional<FileStamp> damaged_;
  sqlite3* db_ = nullptr;
  bool writable_ = false;
  bool schemaReady_ = false;
  bool abandoned_ = false;
};

// The registry's code for an SQLite result: damage is ERROR_BADDB, a file that cannot be
// written ERROR_ACCESS_DENIED.
LONG RegistryCode(int sqliteCode, bool write);

}  // namespace comrt::registry
