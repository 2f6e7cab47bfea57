// A prepared SQLite statement that finalizes itself, for the stores kept in SQLite files.
#pragma once

#include <sqlite3.h>

namespace comrt {

// Prepares sql at construction; the statement is null when preparing failed.
class SqliteStatement {
 public:
  SqliteStatement(sqlite3* db, const char* sql)
      : rc_(sqlite3_prepare_v2(db, sql, -1, &stmt_, nullptr)) {}
  ~SqliteStatement() { sqlite3_finalize(stmt_); }
  SqliteStatement(const SqliteStatement&) = delete;
  SqliteStatement& operator=(const SqliteStatement&) = delete;

  int PrepareResult() const { return rc_; }
  sqlite3_stmt* Get() const { return stmt_; }

 private:
  sqlite3_stmt* stmt_ = nullptr;
  int rc_;
};

}  // namespace comrt
