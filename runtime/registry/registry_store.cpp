#include "runtime/registry/registry_store.h"

#include <sqlite3.h>
#include <sys/stat.h>

#include <cerrno>
#include <filesystem>
#include <map>
#include <memory>

#include "runtime/base/sqlite_statement.h"

namespace comrt::registry {
namespace {

constexpr int kBusyTimeoutMs = 15000;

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

// Names are kept as their UTF-16 code units; folded names are stored big-endian so that
// the database's byte order is the code-unit order.
std::vector<BYTE> NameBytes(std::u16string_view name) {
  std::vector<BYTE> bytes(name.size() * 2);
  if (!name.empty()) std::memcpy(bytes.data(), name.data(), bytes.size());
  return bytes;
}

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

// A prepared statement that keeps the first failure of its binds and steps.
class Statement {
 public:
  Statement(sqlite3* db, const char* sql)
      : statement_(db, sql), rc_(statement_.PrepareResult()), stmt_(statement_.Get()) {}

  bool Ok() const { return rc_ == SQLITE_OK; }
  int Code() const { return rc_; }
  void Bind(int index, int64_t value) {
    if (Ok()) rc_ = sqlite3_bind_int64(stmt_, index, value);
  }
  void Bind(int index, const std::vector<BYTE>& bytes) {
    static const BYTE kEmpty = 0;
    const void* p = bytes.empty() ? &kEmpty : bytes.data();
    if (Ok()) rc_ = sqlite3_bind_blob64(stmt_, index, p, bytes.size(), SQLITE_TRANSIENT);
  }
  // SQLITE_ROW, SQLITE_DONE or a failure code.
  int Step() {
    if (!Ok()) return rc_;
    const int rc = sqlite3_step(stmt_);
    if (rc != SQLITE_ROW && rc != SQLITE_DONE) rc_ = rc;
    return rc;
  }
  int64_t Int(int column) const { return sqlite3_column_int64(stmt_, column); }
  std::vector<BYTE> Bytes(int column) const {
    const auto* p = static_cast<const BYTE*>(sqlite3_column_blob(stmt_, column));
    const int size = sqlite3_column_bytes(stmt_, column);
    if (p == nullptr || size <= 0) return {};
    return std::vector<BYTE>(p, p + size);
  }
  std::u16string Name(int column) const {
    const std::vector<BYTE> bytes = Bytes(column);
    std::u16string name(bytes.size() / 2, u'\0');
    if (!name.empty()) std::memcpy(name.data(), bytes.data(), name.size() * 2);
    return name;
  }

 private:
  SqliteStatement statement_;
  int rc_;
  sqlite3_stmt* const stmt_;
};

bool Exec(sqlite3* db, const char* sql, int* rc) {
  *rc = sqlite3_exec(db, sql, nullptr, nullptr, nullptr);
  return *rc == SQLITE_OK;
}

LONG MapSqlite(int code, bool write) {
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
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
    case SQLITE_IOERR:
    case SQLITE_FULL:
      return write ? ERROR_CANTWRITE : ERROR_CANTREAD;
    default:
      return ERROR_BADDB;
  }
}

bool FileMissing(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) != 0 && (errno == ENOENT || errno == ENOTDIR);
}

}  // namespace

std::u16string FoldName(std::u16string_view name) {
  std::u16string folded(name);
  for (char16_t& c : folded) {
    if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - u'a' + u'A');
  }
  return folded;
}

// --- RegistryStore ------------------------------------------------------------------

namespace {
std::map<std::string, std::unique_ptr<RegistryStore>>& Stores() {
  static std::map<std::string, std::unique_ptr<RegistryStore>> stores;
  return stores;
}
}  // namespace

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
  if (db_ != nullptr) sqlite3_close_v2(db_);
  db_ = nullptr;
  writable_ = false;
  schemaReady_ = false;
}

LONG RegistryStore::Prepare(bool write) {
  if (abandoned_) return write ? ERROR_CANTWRITE : ERROR_CANTREAD;
  if (write) {
    if (db_ != nullptr && writable_ && schemaReady_) return ERROR_SUCCESS;
    Close();
    return OpenForWriting();
  }
  if (db_ == nullptr) return OpenExisting();
  if (!schemaReady_) return CheckSchema();
  return ERROR_SUCCESS;
}

LONG RegistryStore::OpenExisting() {
  if (path_.empty() || FileMissing(path_)) return ERROR_SUCCESS;
  struct stat st {};
  if (::stat(path_.c_str(), &st) != 0) return ERROR_CANTOPEN;
  if (S_ISDIR(st.st_mode)) return ERROR_CANTOPEN;
  int rc =
      sqlite3_open_v2(path_.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
  writable_ = rc == SQLITE_OK;
  if (rc != SQLITE_OK) {
    Close();
    rc = sqlite3_open_v2(path_.c_str(), &db_, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr);
  }
  if (rc != SQLITE_OK) {
    Close();
    return MapSqlite(rc, false);
  }
  sqlite3_busy_timeout(db_, kBusyTimeoutMs);
  return CheckSchema();
}

LONG RegistryStore::CheckSchema() {
  Statement s(db_,
              "SELECT count(*) FROM sqlite_master WHERE type='table' AND "
              "name IN ('reg_keys','reg_values')");
  const int rc = s.Step();
  if (rc != SQLITE_ROW) {
    const int code = s.Code();
    Close();
    return MapSqlite(code, false);
  }
  schemaReady_ = s.Int(0) == 2;
  return ERROR_SUCCESS;
}

LONG RegistryStore::OpenForWriting() {
  if (path_.empty()) return ERROR_CANTWRITE;
  std::error_code ec;
  const std::filesystem::path parent = std::filesystem::path(path_).parent_path();
  if (!parent.empty()) std::filesystem::create_directories(parent, ec);
  if (ec) return ERROR_CANTWRITE;
  struct stat st {};
  if (::stat(path_.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return ERROR_CANTWRITE;
  int rc =
      sqlite3_open_v2(path_.c_str(), &db_,
                      SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
  if (rc != SQLITE_OK) {
    Close();
    return MapSqlite(rc, true);
  }
  sqlite3_busy_timeout(db_, kBusyTimeoutMs);
  if (!Exec(db_, "PRAGMA journal_mode=WAL", &rc) || !Exec(db_, "PRAGMA synchronous=NORMAL", &rc) ||
      !Exec(db_, "BEGIN IMMEDIATE", &rc)) {
    Close();
    return MapSqlite(rc, true);
  }
  if (!Exec(db_, kSchema, &rc) || !Exec(db_, "COMMIT", &rc)) {
    Close();
    return MapSqlite(rc, true);
  }
  writable_ = true;
  schemaReady_ = true;
  return ERROR_SUCCESS;
}

LONG RegistryStore::BeginBatch() {
  const LONG prepared = Prepare(true);
  if (prepared != ERROR_SUCCESS) return prepared;
  int rc = SQLITE_OK;
  return Exec(db_, "BEGIN IMMEDIATE", &rc) ? ERROR_SUCCESS : MapSqlite(rc, true);
}

LONG RegistryStore::EndBatch(bool commit) {
  int rc = SQLITE_OK;
  if (commit && Exec(db_, "COMMIT", &rc)) return ERROR_SUCCESS;
  const LONG failure = commit ? MapSqlite(rc, true) : ERROR_SUCCESS;
  // A failed COMMIT can leave the transaction open; it must not outlive the batch.
  if (InTransaction() && !Exec(db_, "ROLLBACK", &rc) && failure == ERROR_SUCCESS) {
    return MapSqlite(rc, true);
  }
  return failure;
}

LONG RegistryStore::EnterBatchLevel() {
  int rc = SQLITE_OK;
  return Exec(db_, "SAVEPOINT comrt_batch", &rc) ? ERROR_SUCCESS : MapSqlite(rc, true);
}

LONG RegistryStore::LeaveBatchLevel(bool keep) {
  int rc = SQLITE_OK;
  if (!keep && !Exec(db_, "ROLLBACK TO comrt_batch", &rc)) return MapSqlite(rc, true);
  return Exec(db_, "RELEASE comrt_batch", &rc) ? ERROR_SUCCESS : MapSqlite(rc, true);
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

// --- StoreTransaction ---------------------------------------------------------------

StoreTransaction::~StoreTransaction() {
  if (!open_) return;
  // A failed call inside a batch undoes only its own changes.
  const char* undo = nested_ ? "ROLLBACK TO comrt_call; RELEASE comrt_call" : "ROLLBACK";
  sqlite3_exec(store_.Handle(), undo, nullptr, nullptr, nullptr);
}

LONG StoreTransaction::Failure(int sqliteCode) const { return MapSqlite(sqliteCode, write_); }

LONG StoreTransaction::Begin() {
  const LONG prepared = store_.Prepare(write_);
  if (prepared != ERROR_SUCCESS) return prepared;
  if (!store_.HasData()) return ERROR_SUCCESS;
  const char* begin = nested_ ? "SAVEPOINT comrt_call" : write_ ? "BEGIN IMMEDIATE" : "BEGIN";
  int rc = SQLITE_OK;
  if (!Exec(store_.Handle(), begin, &rc)) return Failure(rc);
  open_ = true;
  return ERROR_SUCCESS;
}

LONG StoreTransaction::Commit() {
  if (!open_) return ERROR_SUCCESS;
  int rc = SQLITE_OK;
  if (!Exec(store_.Handle(), nested_ ? "RELEASE comrt_call" : "COMMIT", &rc)) return Failure(rc);
  open_ = false;
  return ERROR_SUCCESS;
}

LONG StoreTransaction::KeyExists(KeyId id, bool* exists) {
  *exists = id == kRootKey;
  if (*exists || !open_) return ERROR_SUCCESS;
  Statement s(store_.Handle(), "SELECT 1 FROM reg_keys WHERE id=?1");
  s.Bind(1, id);
  const int rc = s.Step();
  if (rc != SQLITE_ROW && rc != SQLITE_DONE) return Failure(rc);
  *exists = rc == SQLITE_ROW;
  return ERROR_SUCCESS;
}

LONG StoreTransaction::FindChild(KeyId parent, std::u16string_view name, KeyId* child) {
  if (!open_) return ERROR_FILE_NOT_FOUND;
  Statement s(store_.Handle(), "SELECT id FROM reg_keys WHERE parent=?1 AND folded=?2");
  s.Bind(1, parent);
  s.Bind(2, FoldedBytes(name));
  const int rc = s.Step();
  if (rc == SQLITE_DONE) return ERROR_FILE_NOT_FOUND;
  if (rc != SQLITE_ROW) return Failure(rc);
  *child = s.Int(0);
  return ERROR_SUCCESS;
}

LONG StoreTransaction::CreateChild(KeyId parent, std::u16string_view name, KeyId* child) {
  if (!open_) return ERROR_CANTWRITE;
  Statement s(store_.Handle(), "INSERT INTO reg_keys(parent, name, folded) VALUES(?1, ?2, ?3)");
  s.Bind(1, parent);
  s.Bind(2, NameBytes(name));
  s.Bind(3, FoldedBytes(name));
  const int rc = s.Step();
  if (rc != SQLITE_DONE) return Failure(rc);
  *child = sqlite3_last_insert_rowid(store_.Handle());
  return ERROR_SUCCESS;
}

LONG StoreTransaction::ChildAt(KeyId parent, DWORD index, std::u16string* name) {
  if (!open_) return ERROR_NO_MORE_ITEMS;
  Statement s(store_.Handle(),
              "SELECT name FROM reg_keys WHERE parent=?1 ORDER BY folded LIMIT 1 OFFSET ?2");
  s.Bind(1, parent);
  s.Bind(2, index);
  const int rc = s.Step();
  if (rc == SQLITE_DONE) return ERROR_NO_MORE_ITEMS;
  if (rc != SQLITE_ROW) return Failure(rc);
  *name = s.Name(0);
  return ERROR_SUCCESS;
}

LONG StoreTransaction::ChildStats(KeyId parent, DWORD* count, DWORD* maxNameLength) {
  *count = 0;
  *maxNameLength = 0;
  if (!open_) return ERROR_SUCCESS;
  Statement s(store_.Handle(),
              "SELECT count(*), coalesce(max(length(name)), 0) FROM reg_keys WHERE parent=?1");
  s.Bind(1, parent);
  const int rc = s.Step();
  if (rc != SQLITE_ROW) return Failure(rc);
  *count = static_cast<DWORD>(s.Int(0));
  *maxNameLength = static_cast<DWORD>(s.Int(1) / 2);
  return ERROR_SUCCESS;
}

LONG StoreTransaction::DeleteTree(KeyId id, bool includeSelf) {
  if (!open_) return ERROR_SUCCESS;  // nothing stored, nothing to delete
  static constexpr const char* kBelow =
      "WITH RECURSIVE below(id) AS ("
      "  SELECT id FROM reg_keys WHERE parent=?1"
      "  UNION ALL SELECT k.id FROM reg_keys k JOIN below ON k.parent=below.id) ";
  const std::string values =
      std::string(kBelow) + "DELETE FROM reg_values WHERE key=?1 OR key IN (SELECT id FROM below)";
  const std::string keys =
      std::string(kBelow) + "DELETE FROM reg_keys WHERE id IN (SELECT id FROM below)";
  for (const std::string& sql : {values, keys}) {
    Statement s(store_.Handle(), sql.c_str());
    s.Bind(1, id);
    const int rc = s.Step();
    if (rc != SQLITE_DONE) return Failure(rc);
  }
  if (includeSelf && id != kRootKey) {
    Statement s(store_.Handle(), "DELETE FROM reg_keys WHERE id=?1");
    s.Bind(1, id);
    const int rc = s.Step();
    if (rc != SQLITE_DONE) return Failure(rc);
  }
  return ERROR_SUCCESS;
}

LONG StoreTransaction::FindValue(KeyId key, std::u16string_view name, StoredValue* value) {
  if (!open_) return ERROR_FILE_NOT_FOUND;
  Statement s(store_.Handle(),
              "SELECT name, type, data FROM reg_values WHERE key=?1 AND folded=?2");
  s.Bind(1, key);
  s.Bind(2, FoldedBytes(name));
  const int rc = s.Step();
  if (rc == SQLITE_DONE) return ERROR_FILE_NOT_FOUND;
  if (rc != SQLITE_ROW) return Failure(rc);
  value->name = s.Name(0);
  value->type = static_cast<DWORD>(s.Int(1));
  value->data = s.Bytes(2);
  return ERROR_SUCCESS;
}

LONG StoreTransaction::ValueAt(KeyId key, DWORD index, StoredValue* value) {
  if (!open_) return ERROR_NO_MORE_ITEMS;
  Statement s(store_.Handle(),
              "SELECT name, type, data FROM reg_values WHERE key=?1 ORDER BY id LIMIT 1 OFFSET ?2");
  s.Bind(1, key);
  s.Bind(2, index);
  const int rc = s.Step();
  if (rc == SQLITE_DONE) return ERROR_NO_MORE_ITEMS;
  if (rc != SQLITE_ROW) return Failure(rc);
  value->name = s.Name(0);
  value->type = static_cast<DWORD>(s.Int(1));
  value->data = s.Bytes(2);
  return ERROR_SUCCESS;
}

LONG StoreTransaction::SetValue(KeyId key, std::u16string_view name, DWORD type, const BYTE* data,
                                DWORD size) {
  if (!open_) return ERROR_CANTWRITE;
  // An update keeps the value's place in the creation order and its first spelling.
  Statement s(store_.Handle(),
              "INSERT INTO reg_values(key, name, folded, type, data) VALUES(?1, ?2, ?3, ?4, ?5) "
              "ON CONFLICT(key, folded) DO UPDATE SET type=excluded.type, data=excluded.data");
  s.Bind(1, key);
  s.Bind(2, NameBytes(name));
  s.Bind(3, FoldedBytes(name));
  s.Bind(4, type);
  s.Bind(5, std::vector<BYTE>(data, data + size));
  const int rc = s.Step();
  return rc == SQLITE_DONE ? ERROR_SUCCESS : Failure(rc);
}

LONG StoreTransaction::DeleteValue(KeyId key, std::u16string_view name) {
  if (!open_) return ERROR_FILE_NOT_FOUND;
  Statement s(store_.Handle(), "DELETE FROM reg_values WHERE key=?1 AND folded=?2");
  s.Bind(1, key);
  s.Bind(2, FoldedBytes(name));
  const int rc = s.Step();
  if (rc != SQLITE_DONE) return Failure(rc);
  return sqlite3_changes(store_.Handle()) == 0 ? ERROR_FILE_NOT_FOUND : ERROR_SUCCESS;
}

LONG StoreTransaction::ValueStats(KeyId key, DWORD* count, DWORD* maxNameLength,
                                  DWORD* maxDataSize) {
  *count = 0;
  *maxNameLength = 0;
  *maxDataSize = 0;
  if (!open_) return ERROR_SUCCESS;
  Statement s(store_.Handle(),
              "SELECT count(*), coalesce(max(length(name)), 0), coalesce(max(length(data)), 0) "
              "FROM reg_values WHERE key=?1");
  s.Bind(1, key);
  const int rc = s.Step();
  if (rc != SQLITE_ROW) return Failure(rc);
  *count = static_cast<DWORD>(s.Int(0));
  *maxNameLength = static_cast<DWORD>(s.Int(1) / 2);
  *maxDataSize = static_cast<DWORD>(s.Int(2));
  return ERROR_SUCCESS;
}

}  // namespace comrt::registry
