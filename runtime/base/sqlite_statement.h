// A prepared SQLite statement for the stores kept in SQLite files: binds, steps, reads
// columns and resets, keeping the first failure so that a sequence of binds needs one check.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace comrt {

class SqliteStatement {
 public:
  // Prepares sql; a failure to prepare is the statement's first failure.
  SqliteStatement(sqlite3* db, const char* sql);
  ~SqliteStatement();
  SqliteStatement(const SqliteStatement&) = delete;
  SqliteStatement& operator=(const SqliteStatement&) = delete;

  bool Ok() const { return rc_ == SQLITE_OK; }
  bool Prepared() const { return prepared_ == SQLITE_OK; }
  // SQLITE_OK, or the first failure of preparing, binding or stepping.
  int Code() const { return rc_; }

  void Bind(int index, int64_t value);
  // A blob; an empty one binds as an empty blob, never as NULL.
  void Bind(int index, const void* data, size_t size);
  void Bind(int index, const std::vector<uint8_t>& bytes) {
    Bind(index, bytes.data(), bytes.size());
  }
  void BindText(int index, std::string_view text);

  // SQLITE_ROW, SQLITE_DONE or the failure (which is kept).
  int Step();
  // Makes the statement ready to be bound and stepped again; forgets a failure of the last
  // run, but not a failure to prepare.
  void Reset();

  int64_t Int(int column) const;
  std::vector<uint8_t> Bytes(int column) const;
  std::string Text(int column) const;
  // False for a NULL column.
  bool Present(int column) const;

 private:
  sqlite3_stmt* stmt_ = nullptr;
  int prepared_;
  int rc_;
};

// Runs sql (one or more statements without results); SQLITE_OK or the failure.
int SqliteExec(sqlite3* db, const char* sql);

}  // namespace comrt
