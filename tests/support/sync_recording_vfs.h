// An SQLite file system over the default one that notes, per file, whether bytes were written
// since the last sync: what a power cut would lose. Installed as the default for its lifetime,
// so that connections opened meanwhile use it.
#pragma once

#include <sqlite3.h>

#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace vxtest {

// Wraps each file the default file system opens: SQLite holds a File, whose method table notes
// writes and syncs here and passes the calls on. Open files point back to this object and its
// table, so connections using it must be closed before it is destroyed. Copying is deleted because
// SQLite keeps the address of vfs_.
class SyncRecordingVfs {
 public:
  SyncRecordingVfs() {
    real_ = sqlite3_vfs_find(nullptr);
    // The copy keeps the default's other entries, such as deleting and path handling; only opening
    // is replaced.
    vfs_ = *real_;
    vfs_.zName = "sync-recording";
    // SQLite allocates szOsFile bytes per file, so this leaves room for the wrapper and the real
    // file behind it.
    vfs_.szOsFile = static_cast<int>(sizeof(File)) + real_->szOsFile;
    vfs_.pAppData = this;
    vfs_.xOpen = Open;
    sqlite3_vfs_register(&vfs_, 1);
  }
  ~SyncRecordingVfs() {
    sqlite3_vfs_unregister(&vfs_);
    // Registering the old file system again with 1 makes it the default for later connections.
    sqlite3_vfs_register(real_, 1);
  }
  SyncRecordingVfs(const SyncRecordingVfs&) = delete;
  SyncRecordingVfs& operator=(const SyncRecordingVfs&) = delete;

  // The files, by name, that hold written bytes no sync has reached yet.
  std::vector<std::string> Unsynced() const {
    std::lock_guard guard(lock_);
    std::vector<std::string> names;
    for (const auto& [name, dirty] : dirty_) {
      if (dirty) names.push_back(name);
    }
    return names;
  }
  // The number of syncs of files whose name ends with suffix.
  int Syncs(const std::string& suffix) const {
    std::lock_guard guard(lock_);
    int count = 0;
    for (const auto& [name, n] : syncs_) {
      // The size check comes first because the subtraction would wrap for a name shorter than
      // suffix. For "a.db-wal" and "-wal" the comparison starts at 8 - 4 = 4.
      if (name.size() >= suffix.size() &&
          name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0) {
        count += n;
      }
    }
    return count;
  }

 private:
  struct File {
    // Must stay the first member: SQLite passes a sqlite3_file pointer, and Of() casts it back to
    // File.
    sqlite3_file base;
    SyncRecordingVfs* owner;
    std::string* name;
    sqlite3_file* real;  // the default file system's file, right after this one
  };

  static File* Of(sqlite3_file* f) { return reinterpret_cast<File*>(f); }
  static sqlite3_file* Real(sqlite3_file* f) { return Of(f)->real; }

  // A write sets the file's mark; a sync clears it and adds one to its count, even if nothing was
  // written before.
  void Note(const std::string& name, bool written) {
    std::lock_guard guard(lock_);
    dirty_[name] = written;
    if (!written) ++syncs_[name];
  }

  static int Open(sqlite3_vfs* vfs, sqlite3_filename name, sqlite3_file* file, int flags,
                  int* outFlags) {
    auto* self = static_cast<SyncRecordingVfs*>(vfs->pAppData);
    File* f = Of(file);
    f->owner = self;
    f->real = reinterpret_cast<sqlite3_file*>(reinterpret_cast<char*>(file) + sizeof(File));
    // SQLite hands over raw memory and runs no constructor or destructor on it, hence a heap
    // string that Close deletes. Temporary files come with a null name and share the empty one.
    f->name = new std::string(name != nullptr ? name : "");
    const int rc = self->real_->xOpen(self->real_, name, f->real, flags, outFlags);
    if (rc != SQLITE_OK || f->real->pMethods == nullptr) {
      delete f->name;
      // With null methods SQLite does not call xClose, which is why the name is deleted here.
      file->pMethods = nullptr;
      return rc;
    }
    // Files share this one table, refilled at each open. Calls still reach the right file because
    // every forwarder looks it up through Real(f).
    self->methods_ = *f->real->pMethods;
    self->methods_.xClose = Close;
    self->methods_.xWrite = Write;
    self->methods_.xTruncate = Truncate;
    self->methods_.xSync = Sync;
    // The copied pointers expect the default file system's own file structure, so they must be
    // replaced before SQLite calls them with a File.
    ForwardTheRest(self->methods_);
    file->pMethods = &self->methods_;
    return SQLITE_OK;
  }

  static int Close(sqlite3_file* f) {
    // The marks are kept by name in the maps, so a file closed without a sync still shows up in
    // Unsynced().
    const int rc = Real(f)->pMethods->xClose(Real(f));
    delete Of(f)->name;
    return rc;
  }
  static int Write(sqlite3_file* f, const void* data, int amount, sqlite3_int64 offset) {
    // Noted before the write, so that even a failed one, which may have changed part of the file,
    // counts as unsynced.
    Of(f)->owner->Note(*Of(f)->name, true);
    return Real(f)->pMethods->xWrite(Real(f), data, amount, offset);
  }
  static int Truncate(sqlite3_file* f, sqlite3_int64 size) {
    Of(f)->owner->Note(*Of(f)->name, true);
    return Real(f)->pMethods->xTruncate(Real(f), size);
  }
  static int Sync(sqlite3_file* f, int flags) {
    const int rc = Real(f)->pMethods->xSync(Real(f), flags);
    // A failed sync leaves the mark set and is not counted.
    if (rc == SQLITE_OK) Of(f)->owner->Note(*Of(f)->name, false);
    return rc;
  }

  // Every other method goes straight to the default file system's file.
  static void ForwardTheRest(sqlite3_io_methods& m) {
    m.xRead = [](sqlite3_file* f, void* data, int amount, sqlite3_int64 offset) {
      return Real(f)->pMethods->xRead(Real(f), data, amount, offset);
    };
    m.xFileSize = [](sqlite3_file* f, sqlite3_int64* size) {
      return Real(f)->pMethods->xFileSize(Real(f), size);
    };
    m.xLock = [](sqlite3_file* f, int level) { return Real(f)->pMethods->xLock(Real(f), level); };
    m.xUnlock = [](sqlite3_file* f, int level) {
      return Real(f)->pMethods->xUnlock(Real(f), level);
    };
    m.xCheckReservedLock = [](sqlite3_file* f, int* out) {
      return Real(f)->pMethods->xCheckReservedLock(Real(f), out);
    };
    m.xFileControl = [](sqlite3_file* f, int op, void* arg) {
      return Real(f)->pMethods->xFileControl(Real(f), op, arg);
    };
    m.xSectorSize = [](sqlite3_file* f) { return Real(f)->pMethods->xSectorSize(Real(f)); };
    m.xDeviceCharacteristics = [](sqlite3_file* f) {
      return Real(f)->pMethods->xDeviceCharacteristics(Real(f));
    };
    // The shared-memory methods exist from version 2 of the table and the fetch methods from
    // version 3; an older table has nothing to forward to.
    if (m.iVersion < 2) return;
    m.xShmMap = [](sqlite3_file* f, int region, int size, int extend, void volatile** out) {
      return Real(f)->pMethods->xShmMap(Real(f), region, size, extend, out);
    };
    m.xShmLock = [](sqlite3_file* f, int offset, int n, int flags) {
      return Real(f)->pMethods->xShmLock(Real(f), offset, n, flags);
    };
    m.xShmBarrier = [](sqlite3_file* f) { Real(f)->pMethods->xShmBarrier(Real(f)); };
    m.xShmUnmap = [](sqlite3_file* f, int deleteFlag) {
      return Real(f)->pMethods->xShmUnmap(Real(f), deleteFlag);
    };
    if (m.iVersion < 3) return;
    m.xFetch = [](sqlite3_file* f, sqlite3_int64 offset, int amount, void** out) {
      return Real(f)->pMethods->xFetch(Real(f), offset, amount, out);
    };
    m.xUnfetch = [](sqlite3_file* f, sqlite3_int64 offset, void* p) {
      return Real(f)->pMethods->xUnfetch(Real(f), offset, p);
    };
  }

  sqlite3_vfs* real_;
  sqlite3_vfs vfs_;
  sqlite3_io_methods methods_{};
  mutable std::mutex lock_;
  std::map<std::string, bool> dirty_;
  std::map<std::string, int> syncs_;
};

}  // namespace vxtest
