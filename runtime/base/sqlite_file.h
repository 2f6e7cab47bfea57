// The runtime's SQLite files (the registry and the storage files), opened one way: the same
// connection settings, a read-only fallback for media that cannot be written, new files with
// the permissions the user's umask leaves, damage told apart from other failures, and a
// damaged file set aside instead of removed.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <functional>
#include <string>

#include "runtime/base/sqlite_statement.h"

namespace comrt {

enum class SqliteMode {
  // An existing file, read-write when it can be written; on a medium that nobody can write,
  // a connection that writes nothing at all (not even the log's shared memory).
  Read,
  // An existing file, looked at without changing it (no checkpoint on close).
  Inspect,
  // An existing file for writing: SQLITE_READONLY when it cannot be written.
  Write,
  // As Write, creating the folder and the file first.
  Create,
};

struct SqliteOptions {
  int busyTimeoutMs;  // how long a call waits for another connection's lock
  bool serialized;    // the connection is shared by threads without a lock of the caller's
  // Runs the file's triggers. Only for a file that is trusted as much as the code it leads
  // to (the registry names the libraries that are loaded); a file from elsewhere runs none.
  bool fileTriggers;
};

// SQLITE_OK with the connection in *db, or the failure with *db null. Every connection waits
// for locks (bounded by the busy timeout), makes each committed transaction durable before the
// commit returns (synchronous FULL) and runs no unsafe functions or views of the file's own.
int OpenSqliteFile(const std::string& path, SqliteMode mode, const SqliteOptions& options,
                   sqlite3** db);

// True for the results with which SQLite reports a damaged file.
bool IsDamage(int code);

// A quick structural check of the whole file: SQLITE_OK, SQLITE_CORRUPT when it finds damage,
// or the failure that stopped it.
int CheckStructure(sqlite3* db);

// Moves path and the log files beside it to path.damaged-YYYYmmdd-HHMMSS (local time; a
// counter is added when that name is taken), removing nothing. 0 with the new name in
// *movedTo, or the errno of the failed move.
int SetAsideFile(const std::string& path, std::string* movedTo);

// Reads rows one at a time through a statement "SELECT rowid, ... WHERE rowid >= ?1 ORDER BY
// rowid LIMIT 1", jumping over stretches that fail to read, and hands each row to row(). For
// getting what can still be read out of a damaged file; bounded in the rows it visits.
void ReadRowsAsFarAsPossible(sqlite3* db, const char* sql,
                             const std::function<void(const SqliteStatement&)>& row);

}  // namespace comrt
