// The registry's SQLite file: keys in a tree below the classes root (id 0) and values in
// creation order. Each registry call runs as one transaction of a StoreTransaction.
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
  // Closes every connection (each reopens on demand), so that no SQLite state crosses a
  // fork into the child.
  static void CloseAll();

  ~RegistryStore() { Close(); }
  RegistryStore(const RegistryStore&) = delete;
  RegistryStore& operator=(const RegistryStore&) = delete;

  // Makes the connection ready for reading or writing; ERROR_SUCCESS or a failure code.
  LONG Prepare(bool write);
  // False when there is no file or no registry tables in it: reads find nothing.
  bool HasData() const { return db_ != nullptr && schemaReady_; }
  sqlite3* Handle() const { return db_; }
  bool Writable() const { return writable_; }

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
};

// A read or write transaction on a store; rolled back unless Commit succeeds.
class StoreTransaction {
 public:
  StoreTransaction(RegistryStore& store, bool write) : store_(store), write_(write) {}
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
  bool open_ = false;
};

}  // namespace comrt::registry
