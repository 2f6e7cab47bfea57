// The registry's SQLite file: keys in a tree below the classes root (id 0) and values in
// creation order. Each registry call runs as one transaction of a StoreTransaction, or as a
// savepoint inside the calling thread's write batch.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "comrt/base.h"

struct sqlite3;

namespace comrt::registry {

using KeyId = int64_t;
constexpr KeyId kRootKey = 0;

struct StoredValue {
  std::u16string name;
  DWORD type = 0;
  std::vector<BYTE> data;
};

// Key and value names compare with ASCII letters folded to upper case.
std::u16string FoldName(std::u16string_view name);

// One open database file per path and process. Not thread-safe: callers hold the
// registry lock.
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

  // Makes the connection ready for reading or writing; ERROR_SUCCESS or a failure code.
  LONG Prepare(bool write);
  // False when there is no file or no registry tables in it: reads find nothing.
  bool HasData() const { return db_ != nullptr && schemaReady_; }
  sqlite3* Handle() const { return db_; }
  bool Writable() const { return writable_; }

  // The write batch's transaction: BEGIN IMMEDIATE (creating the file) and COMMIT or
  // ROLLBACK; each nested level is a savepoint that is released or rolled back.
  [[nodiscard]] LONG BeginBatch();
  [[nodiscard]] LONG EndBatch(bool commit);
  [[nodiscard]] LONG EnterBatchLevel();
  [[nodiscard]] LONG LeaveBatchLevel(bool keep);
  // False once SQLite has ended an open transaction on its own after an I/O or memory error.
  bool InTransaction() const;
  // In a forked child: the connection belongs to the parent's open transaction, so it is
  // neither used nor closed here, and the file stays unusable in this process (SQLite keeps
  // its lock state per file and process, and that state is the parent's).
  void Abandon();

 private:
  explicit RegistryStore(std::string path) : path_(std::move(path)) {}
  LONG OpenExisting();
  LONG OpenForWriting();
  LONG CheckSchema();
  void Close();

  std::string path_;
  sqlite3* db_ = nullptr;
  bool writable_ = false;
  bool schemaReady_ = false;
  bool abandoned_ = false;
};

// A read or write transaction on a store; rolled back unless Commit succeeds.
class StoreTransaction {
 public:
  // nested: runs as a savepoint inside the write batch that already holds the store.
  StoreTransaction(RegistryStore& store, bool write, bool nested = false)
      : store_(store), write_(write), nested_(nested) {}
  ~StoreTransaction();
  StoreTransaction(const StoreTransaction&) = delete;
  StoreTransaction& operator=(const StoreTransaction&) = delete;

  [[nodiscard]] LONG Begin();
  [[nodiscard]] LONG Commit();

  // Keys. Missing keys give ERROR_FILE_NOT_FOUND.
  [[nodiscard]] LONG KeyExists(KeyId id, bool* exists);
  [[nodiscard]] LONG FindChild(KeyId parent, std::u16string_view name, KeyId* child);
  [[nodiscard]] LONG CreateChild(KeyId parent, std::u16string_view name, KeyId* child);
  // The index-th subkey in folded-name order; ERROR_NO_MORE_ITEMS past the last.
  [[nodiscard]] LONG ChildAt(KeyId parent, DWORD index, std::u16string* name);
  [[nodiscard]] LONG ChildStats(KeyId parent, DWORD* count, DWORD* maxNameLength);
  // Removes the key's values and subkeys, and the key itself when includeSelf.
  [[nodiscard]] LONG DeleteTree(KeyId id, bool includeSelf);

  // Values. An empty name is the default value.
  [[nodiscard]] LONG FindValue(KeyId key, std::u16string_view name, StoredValue* value);
  [[nodiscard]] LONG ValueAt(KeyId key, DWORD index, StoredValue* value);
  [[nodiscard]] LONG SetValue(KeyId key, std::u16string_view name, DWORD type, const BYTE* data,
                              DWORD size);
  [[nodiscard]] LONG DeleteValue(KeyId key, std::u16string_view name);
  [[nodiscard]] LONG ValueStats(KeyId key, DWORD* count, DWORD* maxNameLength, DWORD* maxDataSize);

 private:
  LONG Failure(int sqliteCode) const;

  RegistryStore& store_;
  bool write_;
  bool nested_;
  bool open_ = false;
};

}  // namespace comrt::registry
