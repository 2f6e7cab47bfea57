/*
 * Keeps one SQLite connection for each registry path and turns SQLite results into registry codes.
 * Prepare is the way in: for reading it opens a file that exists and treats a missing one as
 * empty, for writing it opens in create mode and sets up the tables. Both ways check the file's
 * structure before using it. A failed step goes through Fail, which closes the connection and, for
 * damage, stamps the file so that Prepare can refuse it without opening it again. The stores sit
 * in one static map, so callers must hold the registry lock.
 */
#include "runtime/registry/registry_store.h"

#include <sqlite3.h>
#include <sys/stat.h>

#include <cerrno>
#include <map>
#include <memory>

#include "runtime/base/sqlite_file.h"
#include "runtime/base/sqlite_statement.h"

namespace comrt::registry {
namespace {

constexpr SqliteOptions kOptions{.busyTimeoutMs = 15000, .serialized = false, .fileTriggers = true};

// The unique pairs allow one key or value per folded name and parent, and SetValue's upsert
// depends on the second. AUTOINCREMENT hands out ids from 1 and does not reuse those of deleted
// rows, which keeps 0 free for the root.
constexpr const char* kSchema =
    "CREATE TABLE IF NOT EXISTS reg_keys("
    "  id INTEGER PRIMARY KEY AUTOINCREMENT,"
    "  parent INTEGER NOT NULL,"
    "  name BLOB NOT NULL,"
    "  folded BLOB NOT NULL,"
    "  UNIQUE(parent, folded));"
    "CREATE TABLE IF NOT EXISTS reg_values("
    "  id INTEGER PRIMARY KEY AUTOINCREMENT,"
    "  key INTEGER NOT NULL,"
    "  name BLOB NOT NULL,"
    "  folded BLOB NOT NULL,"
    "  type INTEGER NOT NULL,"
    "  data BLOB NOT NULL,"
    "  UNIQUE(key, folded));";

// Just these two errors mean that there is no file. With another one, such as EACCES, the file
// counts as present and opening it reports the trouble.
bool FileMissing(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) != 0 && (errno == ENOENT || errno == ENOTDIR);
}

bool IsFolder(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::optional<struct stat> StatOf(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return std::nullopt;
  return st;
}

std::map<std::string, std::unique_ptr<RegistryStore>>& Stores() {
  static std::map<std::string, std::unique_ptr<RegistryStore>> stores;
  return stores;
}

}  // namespace

LONG RegistryCode(int code, bool write) {
  // Damage is tested on the whole code, before the mask below drops the extended part.
  if (IsDamage(code)) return ERROR_BADDB;
  // The low byte is the primary result: SQLITE_READONLY_DBMOVED is 1032, and 1032 & 0xFF is 8,
  // SQLITE_READONLY.
  switch (code & 0xFF) {
    case SQLITE_OK:
    case SQLITE_ROW:
    case SQLITE_DONE:
      return ERROR_SUCCESS;
    case SQLITE_NOMEM:
      return ERROR_NOT_ENOUGH_MEMORY;
    case SQLITE_PERM:
    case SQLITE_READONLY:
    case SQLITE_AUTH:
      return ERROR_ACCESS_DENIED;
    case SQLITE_CANTOPEN:
      return write ? ERROR_CANTWRITE : ERROR_CANTOPEN;
    default:
      return write ? ERROR_CANTWRITE : ERROR_CANTREAD;
  }
}

// The reference stays valid until a later call for a new path finds this store's file gone and
// erases the store, which also closes its connection.
RegistryStore& RegistryStore::ForPath(const std::string& path) {
  auto& stores = Stores();
  auto it = stores.find(path);
  if (it != stores.end()) return *it->second;
  // Files that have gone away (temporary registries) would otherwise keep their
  // connections open for the life of the process.
  // A store in a transaction or abandoned after a fork keeps its place.
  for (auto i = stores.begin(); i != stores.end();) {
    const RegistryStore& held = *i->second;
    const bool keep = held.abandoned_ || held.InTransaction() || !FileMissing(i->first);
    i = keep ? std::next(i) : stores.erase(i);
  }
  auto store = std::unique_ptr<RegistryStore>(new RegistryStore(path));
  return *stores.emplace(path, std::move(store)).first->second;
}

void RegistryStore::CloseAll(const RegistryStore* keep) {
  for (auto& entry : Stores()) {
    if (entry.second.get() != keep) entry.second->Close();
  }
}

void RegistryStore::Close() {
  // sqlite3_close_v2 accepts a connection with unfinished statements and frees it after the last
  // is finalized. CheckSchema needs that, as its statement is still alive when Fail closes the
  // connection.
  if (db_ != nullptr) sqlite3_close_v2(db_);
  db_ = nullptr;
  writable_ = false;
  schemaReady_ = false;
}

// Closes before taking the stamp, because closing can still write to the file, for instance by a
// WAL checkpoint, and the stamp would then no longer match.
LONG RegistryStore::Fail(int code, bool write) {
  Close();
  const LONG rc = RegistryCode(code, write);
  if (rc == ERROR_BADDB) {
    if (const auto st = StatOf(path_)) {
      damaged_ = FileStamp{st->st_dev, st->st_ino, st->st_size, st->st_mtim};
    }
  }
  return rc;
}

// A change in any one field, or a file that is gone, ends the damaged state and lets Prepare try
// again.
bool RegistryStore::StillDamaged() const {
  const auto st = StatOf(path_);
  return damaged_ && st && st->st_dev == damaged_->device && st->st_ino == damaged_->inode &&
         st->st_size == damaged_->size && st->st_mtim.tv_sec == damaged_->modified.tv_sec &&
         st->st_mtim.tv_nsec == damaged_->modified.tv_nsec;
}

LONG RegistryStore::Prepare(bool write) {
  if (abandoned_) return write ? ERROR_CANTWRITE : ERROR_CANTREAD;
  if (db_ == nullptr && damaged_) {
    if (StillDamaged()) return ERROR_BADDB;
    damaged_.reset();
  }
  if (write) {
    // A connection opened for reading also serves writes if it turned out writable and has both
    // tables. Otherwise it is closed and opened anew in create mode.
    if (db_ != nullptr && writable_ && schemaReady_) return ERROR_SUCCESS;
    Close();
    return OpenForWriting();
  }
  if (db_ == nullptr) return OpenExisting();
  // Another process may have created the tables since the last look, so they are looked for on
  // each call until found.
  if (!schemaReady_) return CheckSchema();
  return ERROR_SUCCESS;
}

// Every connection starts with a structural check, so that a damaged file is named as such
// before anything is read from it or written into it.
LONG RegistryStore::OpenExisting() {
  // Success without a connection: HasData stays false, and the next Prepare looks for the file
  // again.
  if (path_.empty() || FileMissing(path_)) return ERROR_SUCCESS;
  if (IsFolder(path_)) return ERROR_CANTOPEN;
  int rc = OpenSqliteFile(path_, SqliteMode::Read, kOptions, &db_);
  if (rc == SQLITE_OK) rc = CheckStructure(db_);
  if (rc != SQLITE_OK) return Fail(rc, false);
  writable_ = sqlite3_db_readonly(db_, "main") == 0;
  return CheckSchema();
}

LONG RegistryStore::CheckSchema() {
  SqliteStatement s(db_,
                    "SELECT count(*) FROM sqlite_master WHERE type='table' AND "
                    "name IN ('reg_keys','reg_values')");
  if (s.Step() != SQLITE_ROW) return Fail(s.Code(), false);
  // Both tables must be there; with just one of them, reads find nothing.
  schemaReady_ = s.Int(0) == 2;
  return ERROR_SUCCESS;
}

LONG RegistryStore::OpenForWriting() {
  if (path_.empty() || IsFolder(path_)) return ERROR_CANTWRITE;
  int rc = OpenSqliteFile(path_, SqliteMode::Create, kOptions, &db_);
  if (rc == SQLITE_OK) rc = CheckStructure(db_);
  // The switch to WAL has to come before BEGIN, since SQLite cannot change into that mode inside a
  // transaction.
  if (rc == SQLITE_OK) rc = SqliteExec(db_, "PRAGMA journal_mode=WAL");
  // Takes the write lock at once, so that two processes setting up the same file do so one after
  // the other. If a later step fails, closing the connection rolls the transaction back.
  if (rc == SQLITE_OK) rc = SqliteExec(db_, "BEGIN IMMEDIATE");
  if (rc == SQLITE_OK) rc = SqliteExec(db_, kSchema);
  if (rc == SQLITE_OK) rc = SqliteExec(db_, "COMMIT");
  if (rc != SQLITE_OK) return Fail(rc, true);
  writable_ = true;
  schemaReady_ = true;
  return ERROR_SUCCESS;
}

bool RegistryStore::InTransaction() const {
  return db_ != nullptr && sqlite3_get_autocommit(db_) == 0;
}

void RegistryStore::Abandon() {
  db_ = nullptr;  // deliberately not closed: see the header
  writable_ = false;
  schemaReady_ = false;
  abandoned_ = true;
}

}  // namespace comrt::registry
