// Keys and values of the registry file, read and written in one transaction of a store, or
// inside the transaction of the calling thread's batch or snapshot.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "comrt/base.h"
#include "runtime/registry/registry_store.h"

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
// How names are kept: their UTF-16 code units, and the folded name big-endian, so that the
// database's byte order is the code-unit order.
std::vector<BYTE> NameBytes(std::u16string_view name);
std::vector<BYTE> FoldedBytes(std::u16string_view name);

// The keys a write batch has deleted, by parent and folded name. A key that the same batch
// creates again in the same place takes its old identity back, so that a batch which deletes
// and rewrites a tree (a registration run again) leaves other processes' open keys valid.
class DeletedKeys {
 public:
  void Add(KeyId parent, std::vector<BYTE> folded, KeyId id) {
    ids_[{parent, std::move(folded)}] = id;
  }
  // The old identity of parent\folded, forgotten once taken; kRootKey when there is none.
  KeyId Take(KeyId parent, const std::vector<BYTE>& folded);
  void Clear() { ids_.clear(); }

 private:
  std::map<std::pair<KeyId, std::vector<BYTE>>, KeyId> ids_;
};

// A read or write transaction on a store; rolled back unless Commit succeeds.
class StoreTransaction {
 public:
  enum class Scope {
    Own,    // a transaction of its own
    Join,   // inside the thread's batch or snapshot; a write is a savepoint
    Empty,  // inside the thread's snapshot of a registry that had no file: reads find nothing
  };
  // deleted: the thread's batch record of deleted keys, when writing in a batch.
  StoreTransaction(RegistryStore& store, bool write, Scope scope, DeletedKeys* deleted = nullptr)
      : store_(store), write_(write), scope_(scope), deleted_(deleted) {}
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
  // Writing what is already there changes nothing in the file.
  [[nodiscard]] LONG SetValue(KeyId key, std::u16string_view name, DWORD type, const BYTE* data,
                              DWORD size);
  [[nodiscard]] LONG DeleteValue(KeyId key, std::u16string_view name);
  [[nodiscard]] LONG ValueStats(KeyId key, DWORD* count, DWORD* maxNameLength, DWORD* maxDataSize);

 private:
  LONG Failure(int sqliteCode) const { return RegistryCode(sqliteCode, write_); }
  LONG RecordDeleted(KeyId id, bool includeSelf);
  LONG InsertKey(KeyId id, KeyId parent, std::u16string_view name, KeyId* child);

  RegistryStore& store_;
  bool write_;
  Scope scope_;
  DeletedKeys* deleted_;
  bool open_ = false;
};

}  // namespace comrt::registry
