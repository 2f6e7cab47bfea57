#include "sqlite_element_store.h"

#include <sqlite3.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>

#include "runtime/base/sqlite_statement.h"

namespace comrt {

namespace {

// Marks our files in the database header ("VXST"), so that any other SQLite file is refused.
constexpr int kApplicationId = 0x56585354;
constexpr int kBusyTimeoutMs = 10000;
constexpr char kTableSql[] =
    "CREATE TABLE streams(name TEXT PRIMARY KEY COLLATE NOCASE, data BLOB NOT NULL)";

HRESULT FromSqlite(int rc) {
  switch (rc & 0xFF) {
    case SQLITE_OK:
    case SQLITE_DONE:
    case SQLITE_ROW:
      return S_OK;
    case SQLITE_NOMEM:
      return STG_E_INSUFFICIENTMEMORY;
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
      return STG_E_LOCKVIOLATION;
    case SQLITE_READONLY:
    case SQLITE_PERM:
    case SQLITE_AUTH:
      return STG_E_ACCESSDENIED;
    case SQLITE_FULL:
    case SQLITE_TOOBIG:
      return STG_E_MEDIUMFULL;
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB:
    case SQLITE_FORMAT:
    case SQLITE_SCHEMA:
      return STG_E_INVALIDHEADER;
    case SQLITE_CANTOPEN:
      return STG_E_FILENOTFOUND;
    default:
      return STG_E_WRITEFAULT;
  }
}

class Statement : public SqliteStatement {
 public:
  using SqliteStatement::SqliteStatement;
  int BindText(int index, const std::string& text) {
    return sqlite3_bind_text(Get(), index, text.data(), static_cast<int>(text.size()),
                             SQLITE_TRANSIENT);
  }
};

HRESULT OpenConnection(const std::string& path, int flags, sqlite3** db) {
  *db = nullptr;
  const int rc = sqlite3_open_v2(path.c_str(), db, flags | SQLITE_OPEN_FULLMUTEX, nullptr);
  if (rc != SQLITE_OK) {
    sqlite3_close(*db);
    *db = nullptr;
    return rc == SQLITE_CANTOPEN ? STG_E_ACCESSDENIED : FromSqlite(rc);
  }
  sqlite3_busy_timeout(*db, kBusyTimeoutMs);
  // A damaged or hostile file must not run schema code of its own.
  sqlite3_db_config(*db, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
  sqlite3_db_config(*db, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr);
  sqlite3_db_config(*db, SQLITE_DBCONFIG_ENABLE_TRIGGER, 0, nullptr);
  sqlite3_db_config(*db, SQLITE_DBCONFIG_ENABLE_VIEW, 0, nullptr);
  return S_OK;
}

}  // namespace

HRESULT SqliteElementStore::Open(const std::string& path,
                                 std::unique_ptr<SqliteElementStore>* store) {
  std::error_code ec;
  if (!std::filesystem::is_regular_file(path, ec)) {
    return std::filesystem::exists(path, ec) ? STG_E_ACCESSDENIED : STG_E_FILENOTFOUND;
  }
  sqlite3* db = nullptr;
  // A write-protected file opens read-only by itself; the storage enforces its own mode.
  HRESULT hr = OpenConnection(path, SQLITE_OPEN_READWRITE, &db);
  if (FAILED(hr)) return hr;
  std::unique_ptr<SqliteElementStore> opened(new SqliteElementStore(db));
  hr = opened->CheckLayout();
  if (FAILED(hr)) return hr;
  *store = std::move(opened);
  return S_OK;
}

HRESULT SqliteElementStore::Create(const std::string& path, bool replace,
                                   std::unique_ptr<SqliteElementStore>* store) {
  std::error_code ec;
  if (std::filesystem::exists(path, ec)) {
    if (!replace) return STG_E_FILEALREADYEXISTS;
    if (!std::filesystem::is_regular_file(path, ec)) return STG_E_ACCESSDENIED;
    for (const char* suffix : {"", "-wal", "-shm", "-journal"}) {
      if (unlink((path + suffix).c_str()) != 0 && errno != ENOENT) return STG_E_ACCESSDENIED;
    }
  }
  sqlite3* db = nullptr;
  HRESULT hr = OpenConnection(path, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, &db);
  if (FAILED(hr)) return hr;
  std::unique_ptr<SqliteElementStore> created(new SqliteElementStore(db));
  hr = created->CreateLayout();
  if (FAILED(hr)) return hr;
  *store = std::move(created);
  return S_OK;
}

SqliteElementStore::~SqliteElementStore() { sqlite3_close(db_); }

HRESULT SqliteElementStore::Execute(const char* sql) {
  return FromSqlite(sqlite3_exec(db_, sql, nullptr, nullptr, nullptr));
}

HRESULT SqliteElementStore::CreateLayout() {
  // The log mode stays in the file, so that every later connection shares it.
  HRESULT hr = Execute("PRAGMA journal_mode=WAL");
  if (FAILED(hr)) return hr;
  hr = Execute("BEGIN IMMEDIATE");
  if (FAILED(hr)) return hr;
  const std::string sql =
      "PRAGMA application_id=" + std::to_string(kApplicationId) + ";" + kTableSql;
  hr = Execute(sql.c_str());
  if (FAILED(hr)) {
    static_cast<void>(Execute("ROLLBACK"));
    return hr;
  }
  return Execute("COMMIT");
}

// Accepts only the one table that we create, so that a foreign or crafted file (views, triggers,
// other tables, damaged pages) is refused before anything reads it.
HRESULT SqliteElementStore::CheckLayout() {
  {
    Statement id(db_, "PRAGMA application_id");
    if (id.PrepareResult() != SQLITE_OK) return STG_E_INVALIDHEADER;
    if (sqlite3_step(id.Get()) != SQLITE_ROW) return STG_E_INVALIDHEADER;
    if (sqlite3_column_int(id.Get(), 0) != kApplicationId) return STG_E_INVALIDHEADER;
  }
  {
    Statement schema(db_, "SELECT type, name, sql FROM sqlite_schema");
    if (schema.PrepareResult() != SQLITE_OK) return STG_E_INVALIDHEADER;
    int tables = 0;
    int rc = SQLITE_OK;
    while ((rc = sqlite3_step(schema.Get())) == SQLITE_ROW) {
      const auto* type = reinterpret_cast<const char*>(sqlite3_column_text(schema.Get(), 0));
      const auto* name = reinterpret_cast<const char*>(sqlite3_column_text(schema.Get(), 1));
      const auto* sql = reinterpret_cast<const char*>(sqlite3_column_text(schema.Get(), 2));
      const std::string t = type != nullptr ? type : "";
      const std::string n = name != nullptr ? name : "";
      if (t == "table" && n == "streams" && sql != nullptr && std::string(sql) == kTableSql) {
        ++tables;
      } else if (!(t == "index" && n == "sqlite_autoindex_streams_1" && sql == nullptr)) {
        return STG_E_INVALIDHEADER;
      }
    }
    if (rc != SQLITE_DONE || tables != 1) return STG_E_INVALIDHEADER;
  }
  Statement check(db_, "PRAGMA quick_check");
  if (check.PrepareResult() != SQLITE_OK) return STG_E_INVALIDHEADER;
  if (sqlite3_step(check.Get()) != SQLITE_ROW) return STG_E_INVALIDHEADER;
  const auto* verdict = reinterpret_cast<const char*>(sqlite3_column_text(check.Get(), 0));
  if (verdict == nullptr || std::string(verdict) != "ok") return STG_E_INVALIDHEADER;
  return S_OK;
}

HRESULT SqliteElementStore::Read(const std::string& name, std::vector<uint8_t>* bytes,
                                 std::string* stored) {
  Statement select(db_, "SELECT data, name FROM streams WHERE name = ?1");
  if (select.PrepareResult() != SQLITE_OK) return STG_E_READFAULT;
  if (select.BindText(1, name) != SQLITE_OK) return STG_E_INSUFFICIENTMEMORY;
  const int rc = sqlite3_step(select.Get());
  if (rc == SQLITE_DONE) return STG_E_FILENOTFOUND;
  if (rc != SQLITE_ROW) return rc == SQLITE_BUSY ? STG_E_LOCKVIOLATION : STG_E_READFAULT;
  const auto* data = static_cast<const uint8_t*>(sqlite3_column_blob(select.Get(), 0));
  const int size = sqlite3_column_bytes(select.Get(), 0);
  if (data == nullptr || size <= 0) {
    bytes->clear();
  } else {
    bytes->assign(data, data + size);
  }
  if (stored != nullptr) {
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(select.Get(), 1));
    const int length = sqlite3_column_bytes(select.Get(), 1);
    *stored = text != nullptr ? std::string(text, static_cast<size_t>(length)) : name;
  }
  return S_OK;
}

HRESULT SqliteElementStore::List(std::vector<ElementInfo>* elements) {
  elements->clear();
  Statement select(db_, "SELECT name, length(CAST(data AS BLOB)) FROM streams ORDER BY name");
  if (select.PrepareResult() != SQLITE_OK) return STG_E_READFAULT;
  int rc = SQLITE_OK;
  while ((rc = sqlite3_step(select.Get())) == SQLITE_ROW) {
    const auto* name = reinterpret_cast<const char*>(sqlite3_column_text(select.Get(), 0));
    const int size = sqlite3_column_bytes(select.Get(), 0);
    if (name == nullptr) continue;
    elements->push_back({std::string(name, static_cast<size_t>(size)),
                         static_cast<uint64_t>(sqlite3_column_int64(select.Get(), 1))});
  }
  if (rc != SQLITE_DONE) return rc == SQLITE_BUSY ? STG_E_LOCKVIOLATION : STG_E_READFAULT;
  return S_OK;
}

HRESULT SqliteElementStore::Apply(const std::vector<ElementChange>& changes) {
  HRESULT hr = Execute("BEGIN IMMEDIATE");
  if (FAILED(hr)) return hr;
  hr = ApplyInTransaction(changes);
  if (SUCCEEDED(hr)) hr = Execute("COMMIT");
  if (FAILED(hr)) static_cast<void>(Execute("ROLLBACK"));
  return hr;
}

HRESULT SqliteElementStore::ApplyInTransaction(const std::vector<ElementChange>& changes) {
  Statement put(db_, "INSERT OR REPLACE INTO streams(name, data) VALUES(?1, ?2)");
  Statement remove(db_, "DELETE FROM streams WHERE name = ?1");
  if (put.PrepareResult() != SQLITE_OK) return FromSqlite(put.PrepareResult());
  if (remove.PrepareResult() != SQLITE_OK) return FromSqlite(remove.PrepareResult());
  for (const auto& change : changes) {
    sqlite3_stmt* stmt = change.bytes ? put.Get() : remove.Get();
    sqlite3_reset(stmt);
    int rc = sqlite3_bind_text(stmt, 1, change.name.data(), static_cast<int>(change.name.size()),
                               SQLITE_TRANSIENT);
    if (rc == SQLITE_OK && change.bytes) {
      // An empty vector may have no data pointer, which would bind NULL.
      rc = change.bytes->empty() ? sqlite3_bind_zeroblob(stmt, 2, 0)
                                 : sqlite3_bind_blob64(stmt, 2, change.bytes->data(),
                                                       change.bytes->size(), SQLITE_STATIC);
    }
    if (rc == SQLITE_OK) rc = sqlite3_step(stmt);
    if (rc != SQLITE_DONE) return FromSqlite(rc);
  }
  return S_OK;
}

}  // namespace comrt
