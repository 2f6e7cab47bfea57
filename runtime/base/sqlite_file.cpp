#include "runtime/base/sqlite_file.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <ctime>
#include <filesystem>

namespace comrt {
namespace {

constexpr const char* kLogSuffixes[] = {"-wal", "-shm", "-journal"};

bool Exists(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0;
}

bool HasImmutableFlag(const std::string& path, int extraFlags) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | extraFlags);
  if (fd < 0) return false;
  int flags = 0;
  const bool immutable = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0 && (flags & FS_IMMUTABLE_FL);
  ::close(fd);
  return immutable;
}

// A log file can be neither made nor written beside path, so no other connection can be
// changing it: the medium is mounted read-only, or the file or its folder is immutable.
bool NobodyCanWrite(const std::string& path) {
  struct statvfs fs {};
  if (::statvfs(path.c_str(), &fs) == 0 && (fs.f_flag & ST_RDONLY) != 0) return true;
  std::string folder = std::filesystem::path(path).parent_path().string();
  if (folder.empty()) folder = ".";
  return HasImmutableFlag(path, 0) || HasImmutableFlag(folder, O_DIRECTORY);
}

// Committed transactions still in the write-ahead log, which an immutable connection would
// not see.
bool HasLogContent(const std::string& path) {
  struct stat st {};
  return ::stat((path + "-wal").c_str(), &st) == 0 && st.st_size > 0;
}

// A URI for path; the characters that a URI gives a meaning are escaped.
std::string FileUri(const std::string& path, const char* query) {
  std::string uri = path.starts_with('/') ? "file://" : "file:";
  for (char c : path) {
    if (c == '%' || c == '?' || c == '#') {
      char escaped[4];
      std::snprintf(escaped, sizeof escaped, "%%%02X", static_cast<unsigned char>(c));
      uri += escaped;
    } else {
      uri += c;
    }
  }
  return uri + "?" + query;
}

void Close(sqlite3** db) {
  sqlite3_close_v2(*db);
  *db = nullptr;
}

int Connect(const std::string& name, int flags, const SqliteOptions& options, sqlite3** db) {
  flags |= options.serialized ? SQLITE_OPEN_FULLMUTEX : SQLITE_OPEN_NOMUTEX;
  const int rc = sqlite3_open_v2(name.c_str(), db, flags, nullptr);
  if (rc != SQLITE_OK) {
    Close(db);
    return rc;
  }
  sqlite3_busy_timeout(*db, options.busyTimeoutMs);
  sqlite3_db_config(*db, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
  sqlite3_db_config(*db, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr);
  sqlite3_db_config(*db, SQLITE_DBCONFIG_ENABLE_TRIGGER, options.fileTriggers ? 1 : 0, nullptr);
  sqlite3_db_config(*db, SQLITE_DBCONFIG_ENABLE_VIEW, 0, nullptr);
  return SQLITE_OK;
}

// In write-ahead log mode only FULL syncs the log at each commit, so that a transaction that
// returned survives a power cut. The pragma reads the schema, so it comes once the connection
// is known to read.
int MakeDurable(sqlite3** db) {
  const int rc = SqliteExec(*db, "PRAGMA synchronous=FULL");
  if (rc != SQLITE_OK) Close(db);
  return rc;
}

// Reading the schema makes SQLite open the log files, which is where a medium that cannot be
// written shows.
int Probe(sqlite3* db) {
  SqliteStatement s(db, "SELECT count(*) FROM sqlite_master");
  const int rc = s.Step();
  return rc == SQLITE_ROW ? SQLITE_OK : rc;
}

bool LogCannotBeOpened(int rc) {
  const int primary = rc & 0xFF;
  return primary == SQLITE_CANTOPEN || primary == SQLITE_READONLY;
}

// A connection that only looks (read-only) also reads a file whose header claims more pages
// than it has: SQLite refuses such a file unless the schema counts as writable, which the
// defensive setting forbids.
int AllowCutFile(sqlite3* db) {
  sqlite3_db_config(db, SQLITE_DBCONFIG_DEFENSIVE, 0, nullptr);
  return SqliteExec(db, "PRAGMA writable_schema=ON");
}

int ConnectForReading(const std::string& name, int flags, bool inspect,
                      const SqliteOptions& options, sqlite3** db) {
  int rc = Connect(name, flags, options, db);
  if (rc == SQLITE_OK && inspect) rc = AllowCutFile(*db);
  if (rc == SQLITE_OK) rc = Probe(*db);
  return rc;
}

int OpenExisting(const std::string& path, bool inspect, const SqliteOptions& options,
                 sqlite3** db) {
  int rc = ConnectForReading(path, inspect ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE, inspect,
                             options, db);
  if (LogCannotBeOpened(rc) && NobodyCanWrite(path) && !HasLogContent(path)) {
    if (*db != nullptr) Close(db);
    rc = ConnectForReading(FileUri(path, "mode=ro&immutable=1"),
                           SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, inspect, options, db);
  }
  if (rc != SQLITE_OK) {
    if (*db != nullptr) Close(db);
    return rc;
  }
  return MakeDurable(db);
}

// SQLite would create the file with fixed permissions; made here first, it gets what the
// umask leaves of 0666, and SQLite gives its log files the same.
int CreateFile(const std::string& path) {
  std::error_code ec;
  const std::filesystem::path folder = std::filesystem::path(path).parent_path();
  if (!folder.empty()) std::filesystem::create_directories(folder, ec);
  if (Exists(path)) return SQLITE_OK;
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd >= 0) {
    ::close(fd);
    return SQLITE_OK;
  }
  if (errno == EEXIST) return SQLITE_OK;
  return errno == EROFS || errno == EACCES || errno == EPERM ? SQLITE_PERM : SQLITE_CANTOPEN;
}

int OpenForWriting(const std::string& path, const SqliteOptions& options, sqlite3** db) {
  const int rc = Connect(path, SQLITE_OPEN_READWRITE, options, db);
  if (rc != SQLITE_OK) return rc;
  if (sqlite3_db_readonly(*db, "main") == 1) {
    Close(db);
    return SQLITE_READONLY;
  }
  return MakeDurable(db);
}

std::string TimeStamp() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char text[32];
  std::strftime(text, sizeof text, "%Y%m%d-%H%M%S", &local);
  return text;
}

}  // namespace

int OpenSqliteFile(const std::string& path, SqliteMode mode, const SqliteOptions& options,
                   sqlite3** db) {
  *db = nullptr;
  switch (mode) {
    case SqliteMode::Read:
      return OpenExisting(path, false, options, db);
    case SqliteMode::Inspect:
      return OpenExisting(path, true, options, db);
    case SqliteMode::Create:
      if (const int rc = CreateFile(path); rc != SQLITE_OK) return rc;
      [[fallthrough]];
    case SqliteMode::Write:
      return OpenForWriting(path, options, db);
  }
  return SQLITE_MISUSE;
}

bool IsDamage(int code) {
  const int primary = code & 0xFF;
  return primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB;
}

int CheckStructure(sqlite3* db) {
  SqliteStatement check(db, "PRAGMA quick_check(1)");
  const int rc = check.Step();
  if (rc != SQLITE_ROW) return rc;
  return check.Text(0) == "ok" ? SQLITE_OK : SQLITE_CORRUPT;
}

int SetAsideFile(const std::string& path, std::string* movedTo) {
  const std::string base = path + ".damaged-" + TimeStamp();
  std::string target = base;
  for (int n = 2; Exists(target); ++n) target = base + "-" + std::to_string(n);
  if (::rename(path.c_str(), target.c_str()) != 0) return errno;
  for (const char* suffix : kLogSuffixes) {
    const std::string log = path + suffix;
    if (Exists(log) && ::rename(log.c_str(), (target + suffix).c_str()) != 0) return errno;
  }
  *movedTo = target;
  return 0;
}

void ReadRowsAsFarAsPossible(sqlite3* db, const char* sql,
                             const std::function<void(const SqliteStatement&)>& row) {
  constexpr int kMaxVisits = 1 << 20;
  constexpr int64_t kLongestJump = int64_t{1} << 40;
  SqliteStatement s(db, sql);
  int64_t next = 0;
  int64_t jump = 1;
  for (int visit = 0; visit < kMaxVisits && s.Prepared(); ++visit) {
    s.Reset();
    s.Bind(1, next);
    const int rc = s.Step();
    if (rc == SQLITE_DONE) return;
    if (rc == SQLITE_ROW) {
      row(s);
      const int64_t id = s.Int(0);
      if (id < next || id == INT64_MAX) return;
      next = id + 1;
      jump = 1;
      continue;
    }
    // Rows that cannot be read: try further on, ever further, until something reads again.
    if (jump > kLongestJump) return;
    next += jump;
    jump *= 2;
  }
}

}  // namespace comrt
