/*
 * Wraps one SQLite statement so that its first failure sticks: later binds and steps do nothing
 * until Reset, and a failure to prepare outlasts even that. The column readers look at the current
 * row, so they belong after a Step that gave SQLITE_ROW.
 */
#include "runtime/base/sqlite_statement.h"

namespace comrt {

SqliteStatement::SqliteStatement(sqlite3* db, const char* sql)
    : prepared_(sqlite3_prepare_v2(db, sql, -1, &stmt_, nullptr)), rc_(prepared_) {}

SqliteStatement::~SqliteStatement() { sqlite3_finalize(stmt_); }

void SqliteStatement::Bind(int index, int64_t value) {
  if (Ok()) rc_ = sqlite3_bind_int64(stmt_, index, value);
}

void SqliteStatement::Bind(int index, const void* data, size_t size) {
  if (!Ok()) return;
  // SQLite binds NULL for a null blob pointer, and an empty vector may have one, so empty data
  // takes the zeroblob call.
  rc_ = size == 0 ? sqlite3_bind_zeroblob(stmt_, index, 0)
                  : sqlite3_bind_blob64(stmt_, index, data, size, SQLITE_TRANSIENT);
}

void SqliteStatement::BindText(int index, std::string_view text) {
  if (Ok())
    rc_ =
        sqlite3_bind_text64(stmt_, index, text.data(), text.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
}

int SqliteStatement::Step() {
  if (!Ok()) return rc_;
  const int rc = sqlite3_step(stmt_);
  // A row or the end is not a failure; keeping either would turn Ok() false and block the next
  // Step.
  if (rc != SQLITE_ROW && rc != SQLITE_DONE) rc_ = rc;
  return rc;
}

void SqliteStatement::Reset() {
  if (prepared_ != SQLITE_OK) return;
  // The result is dropped because sqlite3_reset repeats the error of the last step.
  sqlite3_reset(stmt_);
  sqlite3_clear_bindings(stmt_);
  rc_ = SQLITE_OK;
}

int64_t SqliteStatement::Int(int column) const { return sqlite3_column_int64(stmt_, column); }

std::vector<uint8_t> SqliteStatement::Bytes(int column) const {
  const auto* p = static_cast<const uint8_t*>(sqlite3_column_blob(stmt_, column));
  const int size = sqlite3_column_bytes(stmt_, column);
  if (p == nullptr || size <= 0) return {};
  return std::vector<uint8_t>(p, p + size);
}

std::string SqliteStatement::Text(int column) const {
  const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, column));
  const int size = sqlite3_column_bytes(stmt_, column);
  if (p == nullptr || size <= 0) return {};
  return std::string(p, static_cast<size_t>(size));
}

bool SqliteStatement::Present(int column) const {
  return sqlite3_column_type(stmt_, column) != SQLITE_NULL;
}

int SqliteExec(sqlite3* db, const char* sql) {
  return sqlite3_exec(db, sql, nullptr, nullptr, nullptr);
}

}  // namespace comrt
