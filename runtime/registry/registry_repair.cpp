// The registry file as a whole: where it is, whether SQLite finds it damaged, and setting a
// damaged one aside with the list of the modules that were registered in it.
#include <sqlite3.h>

#include <cerrno>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "comrt/registry.h"
#include "runtime/base/sqlite_file.h"
#include "runtime/base/task_text.h"
#include "runtime/base/text_convert.h"
#include "runtime/registry/registry_lock.h"
#include "runtime/registry/registry_path.h"
#include "runtime/registry/registry_store.h"
#include "runtime/registry/store_transaction.h"
#include "runtime/registry/thread_transaction.h"

namespace comrt::registry {
namespace {

// Tells whether the registry file is damaged and, if so, moves it away and lists the server
// modules it still names. The check and the set-aside both take the registry lock and look at the
// calling thread's transaction before they touch the store. Setting aside goes on only when the
// store reports ERROR_BADDB: the connection is closed, the file is moved, and the moved file is
// scanned, keys first and values second. The resulting texts are task memory that passes to the
// caller.
constexpr SqliteOptions kInspectOptions{
    .busyTimeoutMs = 15000, .serialized = false, .fileTriggers = false};

// A string value as the module path it names; empty when it is no text.
std::string ServerPath(DWORD type, const std::vector<uint8_t>& data) {
  if (type != REG_SZ && type != REG_EXPAND_SZ) return {};
  // Halving the size drops an odd last byte: 7 bytes of data give 3 code units.
  std::u16string text(data.size() / 2, u'\0');
  if (!text.empty()) std::memcpy(text.data(), data.data(), text.size() * 2);
  // Cuts at the first null, so that a stored terminator and whatever follows it stay out of the
  // path.
  text.resize(std::char_traits<char16_t>::length(text.c_str()));
  const auto path = FileNameFromUtf16(text);
  return path ? *path : std::string();
}

// The default values of the InprocServer32 keys, read row by row so that the rows beyond a
// damaged stretch are still found.
std::vector<std::string> ServersIn(const std::string& file) {
  sqlite3* db = nullptr;
  if (OpenSqliteFile(file, SqliteMode::Inspect, kInspectOptions, &db) != SQLITE_OK) return {};
  const std::vector<BYTE> serverKey = FoldedBytes(u"InprocServer32");
  // Filled completely before the values are read, since a value row refers to its key only by id.
  std::set<int64_t> keys;
  ReadRowsAsFarAsPossible(db, "SELECT id, folded FROM reg_keys WHERE id >= ?1 ORDER BY id LIMIT 1",
                          [&](const SqliteStatement& row) {
                            if (row.Bytes(1) == serverKey) keys.insert(row.Int(0));
                          });
  // A set, because many classes may share one module: each path is listed once, in byte order.
  std::set<std::string> servers;
  ReadRowsAsFarAsPossible(
      db, "SELECT id, key, folded, type, data FROM reg_values WHERE id >= ?1 ORDER BY id LIMIT 1",
      [&](const SqliteStatement& row) {
        // An empty folded name is the key's default value; named values beside it are skipped.
        if (keys.count(row.Int(1)) == 0 || !row.Bytes(2).empty()) return;
        const std::string path = ServerPath(static_cast<DWORD>(row.Int(3)), row.Bytes(4));
        if (!path.empty()) servers.insert(path);
      });
  sqlite3_close_v2(db);
  return {servers.begin(), servers.end()};
}

LONG FromErrno(int error) {
  switch (error) {
    case EACCES:
    case EPERM:
    case EROFS:
      return ERROR_ACCESS_DENIED;
    case ENOENT:
      return ERROR_FILE_NOT_FOUND;
    default:
      return ERROR_CANTWRITE;
  }
}

LONG SetAside(const std::string& path, char** movedTo, char** servers) {
  RegistryStore& store = RegistryStore::ForPath(path);
  const LONG state = store.Prepare(false);
  // An undamaged file ends here with ERROR_SUCCESS and both results still null, so a caller can
  // tell that nothing was moved.
  if (state != ERROR_BADDB) return state;
  // The store must let go of the file before the move; its next Prepare then opens whatever is at
  // the path.
  store.Close();
  std::string moved;
  if (const int error = SetAsideFile(path, &moved); error != 0) return FromErrno(error);
  *movedTo = TaskMemText(std::string_view(moved));
  *servers = TaskMemTextList(ServersIn(moved));
  return *movedTo != nullptr && *servers != nullptr ? ERROR_SUCCESS : ERROR_NOT_ENOUGH_MEMORY;
}

}  // namespace
}  // namespace comrt::registry

using namespace comrt::registry;

COMRT_API char* ComrtRegistryFile() {
  const std::string path = RegistryPath();
  return path.empty() ? nullptr : comrt::TaskMemText(std::string_view(path));
}

COMRT_API LSTATUS ComrtRegistryCheck() {
  try {
    RegistryGuard lock;
    const ThreadTransaction& thread = ThreadTransaction::Current();
    if (thread.Active()) return ERROR_SUCCESS;  // the thread reads it already
    return RegistryStore::ForPath(RegistryPath()).Prepare(false);
  } catch (const std::bad_alloc&) {
    return ERROR_NOT_ENOUGH_MEMORY;
  }
}

COMRT_API LSTATUS ComrtRegistrySetAsideDamaged(char** movedTo, char** servers) {
  if (movedTo == nullptr || servers == nullptr) return ERROR_INVALID_PARAMETER;
  *movedTo = nullptr;
  *servers = nullptr;
  try {
    RegistryGuard lock;
    // An open batch or snapshot runs on the very connection that SetAside would close.
    if (ThreadTransaction::Current().Active()) return ERROR_BUSY;
    const std::string path = RegistryPath();
    if (path.empty()) return ERROR_FILE_NOT_FOUND;
    const LONG rc = SetAside(path, movedTo, servers);
    // The caller gets both texts or neither: if only the second allocation failed, the first is
    // freed here and its pointer nulled.
    if (rc != ERROR_SUCCESS) {
      CoTaskMemFree(std::exchange(*movedTo, nullptr));
      CoTaskMemFree(std::exchange(*servers, nullptr));
    }
    return rc;
  } catch (const std::bad_alloc&) {
    return ERROR_NOT_ENOUGH_MEMORY;
  }
}
