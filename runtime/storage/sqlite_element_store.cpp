/*
 * Keeps each stream as one row of a SQLite table and translates SQLite result codes into STG_E
 * codes. Open and Create hand the connection to a store object at once, then check or build the
 * layout, and the caller receives the store only when that succeeds. Read and List query the table
 * directly, while Apply wraps its whole batch of changes in one transaction. ReadableNames stands
 * apart: it skips the layout check, because it is meant for files that Open refuses as damaged.
 */
#include "sqlite_element_store.h"

#include <sqlite3.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>

#include "runtime/base/sqlite_file.h"
#include "runtime/base/sqlite_statement.h"

namespace comrt {

namespace {

// Marks our files in the database header ("VXST"), so that any other SQLite file is refused.
constexpr int kApplicationId = 0x56585354;
// Another connection's lock is waited for up to 10000 ms before it surfaces as
// STG_E_LOCKVIOLATION.
constexpr SqliteOptions kOptions{.busyTimeoutMs = 10000, .serialized = true, .fileTriggers = false};
// CheckSchema compares this text with the SQL kept in the file, so changing even a space here
// makes existing files unreadable. NOCASE on the key makes names that differ only in ASCII case
// the same row.
constexpr char kTableSql[] =
    "CREATE TABLE streams(name TEXT PRIMARY KEY COLLATE NOCASE, data BLOB NOT NULL)";

// Damage is tested first, on the full code. The switch then looks only at the low byte, the
// primary code: SQLITE_BUSY_SNAPSHOT is 517, and 517 & 0xFF is 5, SQLITE_BUSY, which gives
// STG_E_LOCKVIOLATION.
HRESULT FromSqlite(int rc) {
  if (IsDamage(rc)) return STG_E_DOCFILECORRUPT;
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
    case SQLITE_CANTOPEN:
      return STG_E_ACCESSDENIED;
    case SQLITE_FULL:
    case SQLITE_TOOBIG:
      return STG_E_MEDIUMFULL;
    case SQLITE_FORMAT:
    case SQLITE_SCHEMA:
      return STG_E_INVALIDHEADER;
    default:
      return STG_E_WRITEFAULT;
  }
}

// A failure while looking at the layout: the file is damaged, busy, or not one of ours.
HRESULT LayoutFailure(int rc) {
  const HRESULT hr = FromSqlite(rc);
  return hr == STG_E_DOCFILECORRUPT || hr == STG_E_LOCKVIOLATION || hr == STG_E_INSUFFICIENTMEMORY
             ? hr
             : STG_E_INVALIDHEADER;
}

// FromSqlite falls back to STG_E_WRITEFAULT, which would mislead after a read, so everything
// except damage and locks becomes STG_E_READFAULT.
HRESULT ReadFailure(int rc) {
  const HRESULT hr = FromSqlite(rc);
  return hr == STG_E_DOCFILECORRUPT || hr == STG_E_LOCKVIOLATION ? hr : STG_E_READFAULT;
}

}  // namespace

HRESULT SqliteElementStore::Open(const std::string& path,
                                 std::unique_ptr<SqliteElementStore>* store) {
  std::error_code ec;
  // The error_code overloads report failure without throwing. A directory or device that exists
  // answers STG_E_ACCESSDENIED, and SQLite never sees it.
  if (!std::filesystem::is_regular_file(path, ec)) {
    return std::filesystem::exists(path, ec) ? STG_E_ACCESSDENIED : STG_E_FILENOTFOUND;
  }
  sqlite3* db = nullptr;
  // A file that cannot be written opens read-only; the storage enforces its own mode.
  const int rc = OpenSqliteFile(path, SqliteMode::Read, kOptions, &db);
  if (rc != SQLITE_OK) return LayoutFailure(rc);
  // From here the store owns the connection, so the early return below closes it through the
  // destructor.
  std::unique_ptr<SqliteElementStore> opened(new SqliteElementStore(db));
  const HRESULT hr = opened->CheckLayout();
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
    // The side files must go along with the database, since SQLite could take a leftover log or
    // journal for part of the new file. Most of the time some of them do not exist, hence ENOENT
    // is no failure.
    for (const char* suffix : {"", "-wal", "-shm", "-journal"}) {
      if (unlink((path + suffix).c_str()) != 0 && errno != ENOENT) return STG_E_ACCESSDENIED;
    }
  }
  sqlite3* db = nullptr;
  const int rc = OpenSqliteFile(path, SqliteMode::Create, kOptions, &db);
  if (rc != SQLITE_OK) return FromSqlite(rc);
  std::unique_ptr<SqliteElementStore> created(new SqliteElementStore(db));
  const HRESULT hr = created->CreateLayout();
  if (FAILED(hr)) return hr;
  *store = std::move(created);
  return S_OK;
}

// An empty result means that the file would not open or that no name could be read; the two are
// not told apart.
std::vector<std::string> SqliteElementStore::ReadableNames(const std::string& path) {
  sqlite3* db = nullptr;
  if (OpenSqliteFile(path, SqliteMode::Inspect, kOptions, &db) != SQLITE_OK) return {};
  std::vector<std::string> names;
  // Each run of the query yields at most one row, the first at or after rowid ?1, so reading can
  // resume from a chosen rowid instead of depending on one long scan.
  ReadRowsAsFarAsPossible(
      db, "SELECT rowid, name FROM streams WHERE rowid >= ?1 ORDER BY rowid LIMIT 1",
      [&names](const SqliteStatement& row) {
        if (row.Present(1)) names.push_back(row.Text(1));
      });
  sqlite3_close(db);
  return names;
}

SqliteElementStore::~SqliteElementStore() { sqlite3_close(db_); }

HRESULT SqliteElementStore::Execute(const char* sql) { return FromSqlite(SqliteExec(db_, sql)); }

HRESULT SqliteElementStore::CreateLayout() {
  // The log mode stays in the file, so that every later connection shares it.
  HRESULT hr = Execute("PRAGMA journal_mode=WAL");
  if (FAILED(hr)) return hr;
  // The journal mode had to be set before this, as SQLite cannot switch to WAL inside a
  // transaction. Marker and table are then written together, so no other connection sees one
  // without the other.
  hr = Execute("BEGIN IMMEDIATE");
  if (FAILED(hr)) return hr;
  const std::string sql =
      "PRAGMA application_id=" + std::to_string(kApplicationId) + ";" + kTableSql;
  hr = Execute(sql.c_str());
  if (FAILED(hr)) {
    static_cast<void>(Execute("ROLLBACK"));
    return hr;
  }
  // If this fails, Create drops the store, and closing the connection rolls back what is still
  // open.
  return Execute("COMMIT");
}

// Accepts only the one table that we create, so that a foreign or crafted file (views, triggers,
// other tables) is refused before anything reads it, and a damaged one is named as such.
HRESULT SqliteElementStore::CheckLayout() {
  HRESULT hr = CheckMarker();
  if (SUCCEEDED(hr)) hr = CheckSchema();
  if (FAILED(hr)) return hr;
  const int rc = CheckStructure(db_);
  return rc == SQLITE_OK ? S_OK : LayoutFailure(rc);
}

// A file cut down to nothing has lost its marker along with everything else.
HRESULT SqliteElementStore::CheckMarker() {
  SqliteStatement id(db_,
                     "SELECT application_id, page_count FROM pragma_application_id, "
                     "pragma_page_count");
  if (id.Step() != SQLITE_ROW) return LayoutFailure(id.Code());
  // This test must come before the marker test: an empty file has application_id 0 and would
  // otherwise count as foreign. ComrtStgSetAsideDamagedFile acts only on STG_E_DOCFILECORRUPT.
  if (id.Int(1) == 0) return STG_E_DOCFILECORRUPT;
  return id.Int(0) == kApplicationId ? S_OK : STG_E_INVALIDHEADER;
}

// Rows may come in any order. Besides the table itself, only the index that SQLite makes for its
// primary key is accepted; that one has no SQL text, unlike an index made by CREATE INDEX. A
// schema without the table leaves tables at 0 and is refused too.
HRESULT SqliteElementStore::CheckSchema() {
  SqliteStatement schema(db_, "SELECT type, name, sql FROM sqlite_schema");
  int tables = 0;
  int rc = SQLITE_OK;
  while ((rc = schema.Step()) == SQLITE_ROW) {
    const std::string type = schema.Text(0);
    const std::string name = schema.Text(1);
    if (type == "table" && name == "streams" && schema.Present(2) && schema.Text(2) == kTableSql) {
      ++tables;
    } else if (!(type == "index" && name == "sqlite_autoindex_streams_1" && !schema.Present(2))) {
      return STG_E_INVALIDHEADER;
    }
  }
  if (rc != SQLITE_DONE) return LayoutFailure(schema.Code());
  return tables == 1 ? S_OK : STG_E_INVALIDHEADER;
}

// The key ignores ASCII case, so asking for "DATA" can find a row named "Data"; stored then
// receives "Data".
HRESULT SqliteElementStore::Read(const std::string& name, std::vector<uint8_t>* bytes,
                                 std::string* stored) {
  SqliteStatement select(db_, "SELECT data, name FROM streams WHERE name = ?1");
  select.BindText(1, name);
  const int rc = select.Step();
  if (rc == SQLITE_DONE) return STG_E_FILENOTFOUND;
  if (rc != SQLITE_ROW) return ReadFailure(rc);
  *bytes = select.Bytes(0);
  if (stored != nullptr) *stored = select.Present(1) ? select.Text(1) : name;
  return S_OK;
}

HRESULT SqliteElementStore::List(std::vector<ElementInfo>* elements) {
  elements->clear();
  // Without the cast, length would count characters for a value stored as text: "é" would give 1
  // instead of its 2 bytes in UTF-8.
  SqliteStatement select(db_, "SELECT name, length(CAST(data AS BLOB)) FROM streams ORDER BY name");
  int rc = SQLITE_OK;
  while ((rc = select.Step()) == SQLITE_ROW) {
    // SQLite allows NULL in a TEXT primary key, and such a row has no name to list.
    if (!select.Present(0)) continue;
    elements->push_back({select.Text(0), static_cast<uint64_t>(select.Int(1))});
  }
  return rc == SQLITE_DONE ? S_OK : ReadFailure(rc);
}

HRESULT SqliteElementStore::Apply(const std::vector<ElementChange>& changes) {
  // IMMEDIATE takes the write lock now, so waiting for another writer happens before any change is
  // made.
  HRESULT hr = Execute("BEGIN IMMEDIATE");
  if (FAILED(hr)) return hr;
  hr = ApplyInTransaction(changes);
  if (SUCCEEDED(hr)) hr = Execute("COMMIT");
  // A failed COMMIT can leave the transaction open, which would make the next BEGIN fail. The
  // rollback's own result is dropped so that the caller gets the first error.
  if (FAILED(hr)) static_cast<void>(Execute("ROLLBACK"));
  return hr;
}

// Runs the changes in order, so the last one for a name wins. A change without bytes deletes, and
// deleting an absent name succeeds. The statements are local to this function, so they leave scope
// before Apply commits or rolls back.
HRESULT SqliteElementStore::ApplyInTransaction(const std::vector<ElementChange>& changes) {
  SqliteStatement put(db_, "INSERT OR REPLACE INTO streams(name, data) VALUES(?1, ?2)");
  SqliteStatement remove(db_, "DELETE FROM streams WHERE name = ?1");
  for (const auto& change : changes) {
    SqliteStatement& statement = change.bytes ? put : remove;
    // SQLite refuses new bindings on a statement that has been stepped and not reset.
    statement.Reset();
    statement.BindText(1, change.name);
    if (change.bytes) statement.Bind(2, *change.bytes);
    if (statement.Step() != SQLITE_DONE) return FromSqlite(statement.Code());
  }
  return S_OK;
}

}  // namespace comrt
