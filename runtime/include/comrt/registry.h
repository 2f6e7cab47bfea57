// The registry: the classes root with keys and values, stored in one SQLite file
// ($COMRT_REGISTRY, default ${XDG_DATA_HOME:-$HOME/.local/share}/comrt/registry.db).
#pragma once

#include "comrt/base.h"

#define HKEY_CLASSES_ROOT (reinterpret_cast<HKEY>(static_cast<uintptr_t>(0x80000000u)))

// Access masks, platform values.
constexpr REGSAM KEY_QUERY_VALUE = 0x0001;
constexpr REGSAM KEY_SET_VALUE = 0x0002;
constexpr REGSAM KEY_CREATE_SUB_KEY = 0x0004;
constexpr REGSAM KEY_ENUMERATE_SUB_KEYS = 0x0008;
constexpr REGSAM KEY_NOTIFY = 0x0010;
constexpr REGSAM KEY_CREATE_LINK = 0x0020;
constexpr REGSAM KEY_WOW64_64KEY = 0x0100;
constexpr REGSAM KEY_WOW64_32KEY = 0x0200;
constexpr REGSAM DELETE = 0x00010000;
constexpr REGSAM READ_CONTROL = 0x00020000;
constexpr REGSAM KEY_READ = 0x20019;
constexpr REGSAM KEY_WRITE = 0x20006;
constexpr REGSAM KEY_EXECUTE = 0x20019;
constexpr REGSAM KEY_ALL_ACCESS = 0xF003F;

// Value types.
constexpr DWORD REG_NONE = 0;
constexpr DWORD REG_SZ = 1;
constexpr DWORD REG_EXPAND_SZ = 2;
constexpr DWORD REG_BINARY = 3;
constexpr DWORD REG_DWORD = 4;
constexpr DWORD REG_MULTI_SZ = 7;
constexpr DWORD REG_QWORD = 11;

constexpr DWORD REG_OPTION_NON_VOLATILE = 0;
constexpr DWORD REG_CREATED_NEW_KEY = 1;
constexpr DWORD REG_OPENED_EXISTING_KEY = 2;

struct SECURITY_ATTRIBUTES;

COMRT_API LSTATUS RegOpenKeyExW(HKEY key, LPCWSTR subKey, DWORD options, REGSAM sam, PHKEY result);
COMRT_API LSTATUS RegCreateKeyExW(HKEY key, LPCWSTR subKey, DWORD reserved, LPWSTR cls,
                                  DWORD options, REGSAM sam, SECURITY_ATTRIBUTES* security,
                                  PHKEY result, DWORD* disposition);
COMRT_API LSTATUS RegCloseKey(HKEY key);
// data may be null to ask for the size; a too small buffer gives ERROR_MORE_DATA and the
// needed size in *cbData.
COMRT_API LSTATUS RegQueryValueExW(HKEY key, LPCWSTR valueName, DWORD* reserved, DWORD* type,
                                   BYTE* data, DWORD* cbData);
COMRT_API LSTATUS RegSetValueExW(HKEY key, LPCWSTR valueName, DWORD reserved, DWORD type,
                                 const BYTE* data, DWORD cbData);
// Subkeys in name order (case-insensitive); *cchName counts characters without the terminator.
COMRT_API LSTATUS RegEnumKeyExW(HKEY key, DWORD index, LPWSTR name, DWORD* cchName, DWORD* reserved,
                                LPWSTR cls, DWORD* cchClass, FILETIME* lastWrite);
// Values in creation order.
COMRT_API LSTATUS RegEnumValueW(HKEY key, DWORD index, LPWSTR valueName, DWORD* cchValueName,
                                DWORD* reserved, DWORD* type, BYTE* data, DWORD* cbData);
COMRT_API LSTATUS RegDeleteValueW(HKEY key, LPCWSTR valueName);
// Deletes a key without subkeys.
COMRT_API LSTATUS RegDeleteKeyW(HKEY key, LPCWSTR subKey);
// Deletes a key and everything beneath it (subKey null: the key's contents).
COMRT_API LSTATUS RegDeleteTreeW(HKEY key, LPCWSTR subKey);
COMRT_API LSTATUS RegQueryInfoKeyW(HKEY key, LPWSTR cls, DWORD* cchClass, DWORD* reserved,
                                   DWORD* subKeys, DWORD* maxSubKeyLen, DWORD* maxClassLen,
                                   DWORD* values, DWORD* maxValueNameLen, DWORD* maxValueLen,
                                   DWORD* securityDescriptor, FILETIME* lastWrite);

// Write batches: everything the calling thread does to the registry between the outermost
// begin and end is one transaction, seen by other processes all at once or not at all.
// Batches nest by count; an inner end keeps or undoes only that level's work, the outermost
// end commits or rolls back. While a batch is open, other threads' registry calls wait, and
// each call of the batch's thread that fails undoes only itself. The classes root stays the
// file that was current at the outermost begin; keys of another file give
// ERROR_INVALID_HANDLE. A batch left open by a thread that ends, or by a process that exits,
// is rolled back; a child forked while its thread held a batch cannot use that file.
COMRT_API LSTATUS ComrtRegistryBeginBatch();
// commit FALSE rolls back; without an open batch, ERROR_INVALID_PARAMETER.
COMRT_API LSTATUS ComrtRegistryEndBatch(BOOL commit);

// Read snapshots: every registry call of the calling thread between the outermost begin and
// end reads the registry as it was at the begin, whatever other processes commit meanwhile,
// so that what is read across many calls (a class and its values, a category's members) comes
// from one registration. Writes inside a snapshot are refused with ERROR_ACCESS_DENIED; a
// snapshot begun inside a batch reads the batch. While a snapshot is open, other threads'
// registry calls wait. Snapshots nest by count.
COMRT_API LSTATUS ComrtRegistryBeginSnapshot();
// Without an open snapshot, ERROR_INVALID_PARAMETER.
COMRT_API LSTATUS ComrtRegistryEndSnapshot();

// The registry file in use, in task memory (CoTaskMemFree); null when none can be named
// (neither COMRT_REGISTRY nor HOME nor XDG_DATA_HOME is set).
COMRT_API char* ComrtRegistryFile();
// ERROR_SUCCESS when the registry file can be read (or is not there yet), ERROR_BADDB when
// SQLite finds it damaged, otherwise why it cannot be read.
COMRT_API LSTATUS ComrtRegistryCheck();
// Sets a damaged registry file aside: when SQLite finds it damaged, moves it and its log files
// to NAME.damaged-YYYYmmdd-HHMMSS (nothing is deleted), so that the next write starts a fresh
// registry, and lists the module files that it names as in-process servers, as far as it can
// still be read. *movedTo gets the new name; *servers the module files, each followed by a
// zero, with one more zero at the end (both task memory). A file that is not damaged stays:
// ERROR_SUCCESS with both null. ERROR_BUSY inside a batch or snapshot.
COMRT_API LSTATUS ComrtRegistrySetAsideDamaged(char** movedTo, char** servers);

namespace comrt {

// A write batch for a scope: rolled back unless Commit() is called and succeeds.
class RegistryBatch {
 public:
  RegistryBatch() : status_(ComrtRegistryBeginBatch()) {}
  ~RegistryBatch() {
    if (status_ == ERROR_SUCCESS && !ended_) ComrtRegistryEndBatch(FALSE);
  }
  RegistryBatch(const RegistryBatch&) = delete;
  RegistryBatch& operator=(const RegistryBatch&) = delete;

  // ERROR_SUCCESS when the batch is open; otherwise why it could not begin.
  LSTATUS Status() const { return status_; }
  LSTATUS Commit() { return End(TRUE); }
  LSTATUS Rollback() { return End(FALSE); }

 private:
  LSTATUS End(BOOL commit) {
    if (status_ != ERROR_SUCCESS) return status_;
    if (ended_) return ERROR_INVALID_PARAMETER;
    ended_ = true;
    return ComrtRegistryEndBatch(commit);
  }

  LSTATUS status_;
  bool ended_ = false;
};

// A read snapshot for a scope. When it cannot begin, the calls inside read without one.
class RegistrySnapshot {
 public:
  RegistrySnapshot() : status_(ComrtRegistryBeginSnapshot()) {}
  ~RegistrySnapshot() {
    if (status_ == ERROR_SUCCESS) ComrtRegistryEndSnapshot();
  }
  RegistrySnapshot(const RegistrySnapshot&) = delete;
  RegistrySnapshot& operator=(const RegistrySnapshot&) = delete;

  LSTATUS Status() const { return status_; }

 private:
  LSTATUS status_;
};

}  // namespace comrt
