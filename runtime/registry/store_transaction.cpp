/*
 * Runs the registry's key and value operations as SQL on a store's connection. Begin opens a
 * transaction, or a savepoint for a write inside the thread's batch; the operations follow, and
 * Commit ends it, while the destructor undoes a write that was not committed. The operations look
 * at open_ first: without a transaction, reads find nothing and new keys or values are refused.
 * Names are looked up by their folded bytes, and the stored spelling is what callers get back. In
 * a batch, DeleteTree records the ids it removes in DeletedKeys and CreateChild takes them from
 * there.
 */
#include "runtime/registry/store_transaction.h"

#include <sqlite3.h>

#include <cstring>

#include "runtime/base/sqlite_statement.h"

namespace comrt::registry {
namespace {

// Everything below ?1, as a common table expression.
constexpr const char* kBelow =
    "WITH RECURSIVE below(id) AS ("
    "  SELECT id FROM reg_keys WHERE parent=?1"
    "  UNION ALL SELECT k.id FROM reg_keys k JOIN below ON k.parent=below.id) ";

// The reverse of NameBytes: units are copied in the machine's own byte order, and an odd last byte
// is dropped.
std::u16string NameOf(const std::vector<BYTE>& bytes) {
  std::u16string name(bytes.size() / 2, u'\0');
  if (!name.empty()) std::memcpy(name.data(), bytes.data(), name.size() * 2);
  return name;
}

// Expects the columns name, type and data in this order, so the queries of FindValue and ValueAt
// must keep it.
void ReadValue(const SqliteStatement& s, StoredValue* value) {
  value->name = NameOf(s.Bytes(0));
  value->type = static_cast<DWORD>(s.Int(1));
  value->data = s.Bytes(2);
}

}  // namespace

// Changes a to z alone, whatever the locale: "InprocServer32" becomes "INPROCSERVER32", while é
// and É stay different names.
std::u16string FoldName(std::u16string_view name) {
  std::u16string folded(name);
  for (char16_t& c : folded) {
    if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - u'a' + u'A');
  }
  return folded;
}

std::vector<BYTE> NameBytes(std::u16string_view name) {
  std::vector<BYTE> bytes(name.size() * 2);
  if (!name.empty()) std::memcpy(bytes.data(), name.data(), bytes.size());
  return bytes;
}

// High byte first, so that comparing bytes compares code units. U+00FF gives 00 FF and U+0100
// gives 01 00, which sort in that order; low byte first, they would be FF 00 and 00 01 and sort
// the other way round.
std::vector<BYTE> FoldedBytes(std::u16string_view name) {
  const std::u16string folded = FoldName(name);
  std::vector<BYTE> bytes;
  bytes.reserve(folded.size() * 2);
  for (char16_t c : folded) {
    bytes.push_back(static_cast<BYTE>(c >> 8));
    bytes.push_back(static_cast<BYTE>(c & 0xFF));
  }
  return bytes;
}

// kRootKey can stand for "none" because the root is not recorded: DeleteTree clears includeSelf
// for it.
KeyId DeletedKeys::Take(KeyId parent, const std::vector<BYTE>& folded) {
  const auto it = ids_.find({parent, folded});
  if (it == ids_.end()) return kRootKey;
  const KeyId id = it->second;
  ids_.erase(it);
  return id;
}

// --- the transaction ------------------------------------------------------------------

StoreTransaction::~StoreTransaction() {
  // Not open means that Begin started nothing or Commit succeeded. After a failed Commit it is
  // still open, and the changes are undone here.
  if (!open_) return;
  if (scope_ == Scope::Own) {
    sqlite3_exec(store_.Handle(), "ROLLBACK", nullptr, nullptr, nullptr);
  } else if (write_) {
    // A failed call inside a batch undoes only its own changes.
    sqlite3_exec(store_.Handle(), "ROLLBACK TO comrt_call; RELEASE comrt_call", nullptr, nullptr,
                 nullptr);
  }
}

LONG StoreTransaction::Begin() {
  if (scope_ == Scope::Empty) return ERROR_SUCCESS;
  if (scope_ == Scope::Own) {
    const LONG prepared = store_.Prepare(write_);
    if (prepared != ERROR_SUCCESS) return prepared;
    // Reading a registry without a file or tables is no error. open_ stays false, and the read
    // operations answer as for an empty registry.
    if (!store_.HasData()) return ERROR_SUCCESS;
  }
  // A joined read needs no statement of its own, since the outer transaction already covers it. An
  // own write takes the write lock at once, so a competing writer shows up here and not halfway
  // through the changes.
  const char* begin = scope_ == Scope::Join ? (write_ ? "SAVEPOINT comrt_call" : nullptr)
                      : write_              ? "BEGIN IMMEDIATE"
                                            : "BEGIN";
  if (begin != nullptr) {
    const int rc = SqliteExec(store_.Handle(), begin);
    if (rc != SQLITE_OK) return Failure(rc);
  }
  open_ = true;
  return ERROR_SUCCESS;
}

LONG StoreTransaction::Commit() {
  if (!open_) return ERROR_SUCCESS;
  // Releasing the savepoint merely hands the changes to the batch; they reach the file for good
  // when the batch itself commits.
  const char* end = scope_ == Scope::Own ? "COMMIT" : write_ ? "RELEASE comrt_call" : nullptr;
  if (end != nullptr) {
    const int rc = SqliteExec(store_.Handle(), end);
    if (rc != SQLITE_OK) return Failure(rc);
  }
  open_ = false;
  return ERROR_SUCCESS;
}

// --- keys -------------------------------------------------------------------------------

LONG StoreTransaction::KeyExists(KeyId id, bool* exists) {
  *exists = id == kRootKey;
  // The root has no row in reg_keys, so it exists even when there is no file.
  if (*exists || !open_) return ERROR_SUCCESS;
  SqliteStatement s(store_.Handle(), "SELECT 1 FROM reg_keys WHERE id=?1");
  s.Bind(1, id);
  const int rc = s.Step();
  if (rc != SQLITE_ROW && rc != SQLITE_DONE) return Failure(rc);
  *exists = rc == SQLITE_ROW;
  return ERROR_SUCCESS;
}

// The child output is set only on success.
LONG StoreTransaction::FindChild(KeyId parent, std::u16string_view name, KeyId* child) {
  if (!open_) return ERROR_FILE_NOT_FOUND;
  SqliteStatement s(store_.Handle(), "SELECT id FROM reg_keys WHERE parent=?1 AND folded=?2");
  s.Bind(1, parent);
  s.Bind(2, FoldedBytes(name));
  const int rc = s.Step();
  if (rc == SQLITE_DONE) return ERROR_FILE_NOT_FOUND;
  if (rc != SQLITE_ROW) return Failure(rc);
  *child = s.Int(0);
  return ERROR_SUCCESS;
}

// An id of kRootKey lets SQLite choose a new one; any other id is stored as given.
LONG StoreTransaction::InsertKey(KeyId id, KeyId parent, std::u16string_view name, KeyId* child) {
  SqliteStatement s(store_.Handle(),
                    id == kRootKey
                        ? "INSERT INTO reg_keys(parent, name, folded) VALUES(?1, ?2, ?3)"
                        : "INSERT INTO reg_keys(parent, name, folded, id) VALUES(?1, ?2, ?3, ?4)");
  s.Bind(1, parent);
  s.Bind(2, NameBytes(name));
  s.Bind(3, FoldedBytes(name));
  if (id != kRootKey) s.Bind(4, id);
  const int rc = s.Step();
  if (rc != SQLITE_DONE) return Failure(rc);
  *child = sqlite3_last_insert_rowid(store_.Handle());
  return ERROR_SUCCESS;
}

LONG StoreTransaction::CreateChild(KeyId parent, std::u16string_view name, KeyId* child) {
  if (!open_) return ERROR_CANTWRITE;
  // The folded name decides the match. If the batch deleted "Foo" with id 7 under parent 3 and now
  // creates "FOO" there, the key gets id 7 again with the new spelling. Its old subkeys were
  // recorded under parent 7, so they can be matched in turn once it is back.
  const KeyId old = deleted_ != nullptr ? deleted_->Take(parent, FoldedBytes(name)) : kRootKey;
  if (old != kRootKey && InsertKey(old, parent, name, child) == ERROR_SUCCESS) {
    return ERROR_SUCCESS;
  }
  // Reached when there is no old id or when inserting with it failed; the key then gets a new id.
  return InsertKey(kRootKey, parent, name, child);
}

// The index counts from 0 on each call, so adding or deleting a subkey between calls can shift the
// ones that follow.
LONG StoreTransaction::ChildAt(KeyId parent, DWORD index, std::u16string* name) {
  if (!open_) return ERROR_NO_MORE_ITEMS;
  SqliteStatement s(store_.Handle(),
                    "SELECT name FROM reg_keys WHERE parent=?1 ORDER BY folded LIMIT 1 OFFSET ?2");
  s.Bind(1, parent);
  s.Bind(2, index);
  const int rc = s.Step();
  if (rc == SQLITE_DONE) return ERROR_NO_MORE_ITEMS;
  if (rc != SQLITE_ROW) return Failure(rc);
  *name = NameOf(s.Bytes(0));
  return ERROR_SUCCESS;
}

LONG StoreTransaction::ChildStats(KeyId parent, DWORD* count, DWORD* maxNameLength) {
  *count = 0;
  *maxNameLength = 0;
  if (!open_) return ERROR_SUCCESS;
  // Without subkeys max() gives NULL, which coalesce turns into 0. The length of a BLOB is in
  // bytes and is halved below: "InprocServer32" takes 28 bytes and counts as 14 units, without a
  // terminator.
  SqliteStatement s(
      store_.Handle(),
      "SELECT count(*), coalesce(max(length(name)), 0) FROM reg_keys WHERE parent=?1");
  s.Bind(1, parent);
  const int rc = s.Step();
  if (rc != SQLITE_ROW) return Failure(rc);
  *count = static_cast<DWORD>(s.Int(0));
  *maxNameLength = static_cast<DWORD>(s.Int(1) / 2);
  return ERROR_SUCCESS;
}

// Has to run before the rows are deleted, because it reads parent and folded name from them. The
// second parameter decides whether the key itself is recorded along with everything below it.
LONG StoreTransaction::RecordDeleted(KeyId id, bool includeSelf) {
  const std::string sql = std::string(kBelow) +
                          "SELECT id, parent, folded FROM reg_keys WHERE id IN (SELECT id FROM "
                          "below) OR (?2 AND id=?1)";
  SqliteStatement s(store_.Handle(), sql.c_str());
  s.Bind(1, id);
  s.Bind(2, includeSelf ? 1 : 0);
  // The loop leaves the last result in rc, and anything but SQLITE_DONE means that the list is
  // incomplete.
  int rc;
  while ((rc = s.Step()) == SQLITE_ROW) deleted_->Add(s.Int(1), s.Bytes(2), s.Int(0));
  return rc == SQLITE_DONE ? ERROR_SUCCESS : Failure(rc);
}

// With key 6 under 5 and 7 under 6, deleting 5 removes the values of 5, 6 and 7, then keys 6 and
// 7, and key 5 when includeSelf is set.
LONG StoreTransaction::DeleteTree(KeyId id, bool includeSelf) {
  if (!open_) return ERROR_SUCCESS;  // nothing stored, nothing to delete
  // The root has no row to delete; for it, just the contents go.
  includeSelf = includeSelf && id != kRootKey;
  if (deleted_ != nullptr) {
    const LONG recorded = RecordDeleted(id, includeSelf);
    if (recorded != ERROR_SUCCESS) return recorded;
  }
  const std::string values =
      std::string(kBelow) + "DELETE FROM reg_values WHERE key=?1 OR key IN (SELECT id FROM below)";
  const std::string keys =
      std::string(kBelow) + "DELETE FROM reg_keys WHERE id IN (SELECT id FROM below)";
  // Values go first: they are found by walking reg_keys, and once the keys were gone the values of
  // the subkeys could no longer be reached.
  for (const std::string& sql : {values, keys}) {
    SqliteStatement s(store_.Handle(), sql.c_str());
    s.Bind(1, id);
    const int rc = s.Step();
    if (rc != SQLITE_DONE) return Failure(rc);
  }
  // The walk starts at the children and does not include the key itself, so its row needs a
  // statement of its own.
  if (includeSelf) {
    SqliteStatement s(store_.Handle(), "DELETE FROM reg_keys WHERE id=?1");
    s.Bind(1, id);
    const int rc = s.Step();
    if (rc != SQLITE_DONE) return Failure(rc);
  }
  return ERROR_SUCCESS;
}

// --- values -----------------------------------------------------------------------------

LONG StoreTransaction::FindValue(KeyId key, std::u16string_view name, StoredValue* value) {
  if (!open_) return ERROR_FILE_NOT_FOUND;
  SqliteStatement s(store_.Handle(),
                    "SELECT name, type, data FROM reg_values WHERE key=?1 AND folded=?2");
  s.Bind(1, key);
  s.Bind(2, FoldedBytes(name));
  const int rc = s.Step();
  if (rc == SQLITE_DONE) return ERROR_FILE_NOT_FOUND;
  if (rc != SQLITE_ROW) return Failure(rc);
  ReadValue(s, value);
  return ERROR_SUCCESS;
}

// Ordering by id gives creation order. An updated value keeps its row and so its index, while one
// that is deleted and set again moves to the end.
LONG StoreTransaction::ValueAt(KeyId key, DWORD index, StoredValue* value) {
  if (!open_) return ERROR_NO_MORE_ITEMS;
  SqliteStatement s(
      store_.Handle(),
      "SELECT name, type, data FROM reg_values WHERE key=?1 ORDER BY id LIMIT 1 OFFSET ?2");
  s.Bind(1, key);
  s.Bind(2, index);
  const int rc = s.Step();
  if (rc == SQLITE_DONE) return ERROR_NO_MORE_ITEMS;
  if (rc != SQLITE_ROW) return Failure(rc);
  ReadValue(s, value);
  return ERROR_SUCCESS;
}

LONG StoreTransaction::SetValue(KeyId key, std::u16string_view name, DWORD type, const BYTE* data,
                                DWORD size) {
  // A value cannot be stored without an open transaction, so this is a failure, whereas the reads
  // just report that nothing is there.
  if (!open_) return ERROR_CANTWRITE;
  // An update keeps the value's place in the creation order and its first spelling; the
  // same value again touches nothing.
  SqliteStatement s(
      store_.Handle(),
      "INSERT INTO reg_values(key, name, folded, type, data) VALUES(?1, ?2, ?3, ?4, ?5) "
      "ON CONFLICT(key, folded) DO UPDATE SET type=excluded.type, data=excluded.data "
      "WHERE type IS NOT excluded.type OR data IS NOT excluded.data");
  s.Bind(1, key);
  s.Bind(2, NameBytes(name));
  s.Bind(3, FoldedBytes(name));
  s.Bind(4, type);
  s.Bind(5, data, size);
  const int rc = s.Step();
  // When the stored type and data are already the same, the update is skipped and the statement
  // still ends with SQLITE_DONE, which counts as success.
  return rc == SQLITE_DONE ? ERROR_SUCCESS : Failure(rc);
}

LONG StoreTransaction::DeleteValue(KeyId key, std::u16string_view name) {
  if (!open_) return ERROR_FILE_NOT_FOUND;
  SqliteStatement s(store_.Handle(), "DELETE FROM reg_values WHERE key=?1 AND folded=?2");
  s.Bind(1, key);
  s.Bind(2, FoldedBytes(name));
  const int rc = s.Step();
  if (rc != SQLITE_DONE) return Failure(rc);
  // Deleting no row is no error to SQLite, so the row count tells whether the value existed. It
  // must be read before another statement changes rows on this connection.
  return sqlite3_changes(store_.Handle()) == 0 ? ERROR_FILE_NOT_FOUND : ERROR_SUCCESS;
}

LONG StoreTransaction::ValueStats(KeyId key, DWORD* count, DWORD* maxNameLength,
                                  DWORD* maxDataSize) {
  *count = 0;
  *maxNameLength = 0;
  *maxDataSize = 0;
  if (!open_) return ERROR_SUCCESS;
  // Names are measured in bytes and halved to code units, while the data size stays in bytes. A
  // key without values gives 0 for all three.
  SqliteStatement s(
      store_.Handle(),
      "SELECT count(*), coalesce(max(length(name)), 0), coalesce(max(length(data)), 0) "
      "FROM reg_values WHERE key=?1");
  s.Bind(1, key);
  const int rc = s.Step();
  // An aggregate query without grouping gives one row even when nothing matches, so a missing row
  // means that the query failed.
  if (rc != SQLITE_ROW) return Failure(rc);
  *count = static_cast<DWORD>(s.Int(0));
  *maxNameLength = static_cast<DWORD>(s.Int(1) / 2);
  *maxDataSize = static_cast<DWORD>(s.Int(2));
  return ERROR_SUCCESS;
}

}  // namespace comrt::registry
