// The Reg* calls over the store, with the platform's result codes and buffer rules.
#include <algorithm>
#include <cstring>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "comrt/registry.h"
#include "runtime/registry/key_handle_table.h"
#include "runtime/registry/registry_lock.h"
#include "runtime/registry/store_transaction.h"
#include "runtime/registry/thread_transaction.h"

namespace comrt::registry {
namespace {

// Both limits count UTF-16 units without the terminator.
constexpr size_t kMaxKeyNameLength = 255;
constexpr size_t kMaxValueNameLength = 16383;

// Null and empty text become the same empty view, so either one names a key's default value or, as
// a path, the key itself.
std::u16string_view View(LPCWSTR text) {
  return text == nullptr ? std::u16string_view() : std::u16string_view(text);
}

// Splits a relative key path at backslashes; one trailing backslash is allowed, empty
// components elsewhere are not.
bool SplitPath(LPCWSTR subKey, std::vector<std::u16string_view>* parts) {
  std::u16string_view rest = View(subKey);
  if (!rest.empty() && rest.back() == u'\\') rest.remove_suffix(1);
  // Null or empty input succeeds with no parts and means the key itself. A lone backslash also
  // ends up empty after the trim, but is refused.
  if (rest.empty()) return !View(subKey).starts_with(u'\\');
  while (true) {
    const size_t cut = rest.find(u'\\');
    const std::u16string_view part = rest.substr(0, cut);
    // Catches a leading backslash and a doubled one, as in A\\B.
    if (part.empty()) return false;
    parts->push_back(part);
    if (cut == std::u16string_view::npos) return true;
    rest.remove_prefix(cut + 1);
  }
}

std::u16string JoinPath(const std::u16string& base, const std::vector<std::u16string_view>& parts) {
  std::u16string path = base;
  for (std::u16string_view part : parts) {
    // The root's path is empty, so its children get no leading backslash: an empty base with A and
    // B gives A\B.
    if (!path.empty()) path += u'\\';
    path += part;
  }
  return path;
}

// A registry call on an open key: resolves the handle, runs one transaction (inside the
// thread's batch or snapshot when one is open) and checks that the key still exists inside it.
enum class Access { Read, Write, Delete };

// Construct it while holding RegistryGuard, since it reads the shared handle table, and declare
// the guard first so that the call is destroyed before the lock is released. Then check Status,
// work through Txn, and pass the outcome to Finish. Returning without Finish leaves the
// transaction uncommitted, which is how the calls below abandon a failed write.
class KeyCall {
 public:
  KeyCall(HKEY handle, Access access) {
    if (!KeyHandleTable::Instance().Find(handle, &key_)) {
      status_ = ERROR_INVALID_HANDLE;
      return;
    }
    ThreadTransaction& thread = ThreadTransaction::Current();
    // An open batch or snapshot on this thread takes precedence over a transaction of the call's
    // own.
    if (thread.Active()) {
      if (!Join(handle, thread, access)) return;
    } else {
      txn_.emplace(RegistryStore::ForPath(key_.store), WritesFile(access),
                   StoreTransaction::Scope::Own);
    }
    status_ = txn_->Begin();
    if (status_ != ERROR_SUCCESS) return;
    bool exists = false;
    // The handle table does not notice deletions, so a handle can outlive its key. That case is
    // reported as ERROR_KEY_DELETED rather than as an invalid handle.
    status_ = txn_->KeyExists(key_.id, &exists);
    if (status_ == ERROR_SUCCESS && !exists) status_ = ERROR_KEY_DELETED;
  }
  LONG Status() const { return status_; }
  const OpenKey& Key() const { return key_; }
  // Valid only after Status has returned success, because a refused call may never have created
  // the transaction.
  StoreTransaction& Txn() { return *txn_; }
  // Commits a write; a read needs no commit to be correct but ends its snapshot.
  LONG Finish(LONG result) {
    // ERROR_MORE_DATA is a complete answer that tells the caller to bring a larger buffer, so it
    // ends the transaction normally. Other errors skip the commit.
    if (result != ERROR_SUCCESS && result != ERROR_MORE_DATA) return result;
    const LONG committed = txn_->Commit();
    // A failed commit replaces the result, so callers do not report success for work that was not
    // kept.
    return committed == ERROR_SUCCESS ? result : committed;
  }

  // Walks parts below the key; ERROR_FILE_NOT_FOUND when one is missing.
  LONG Walk(const std::vector<std::u16string_view>& parts, KeyId* id) {
    *id = key_.id;
    // With no parts the loop does not run and the id stays that of the key itself.
    for (std::u16string_view part : parts) {
      const LONG rc = txn_->FindChild(*id, part, id);
      if (rc != ERROR_SUCCESS) return rc;
    }
    return ERROR_SUCCESS;
  }

 private:
  // Deleting from a registry that has no file yet finds nothing and creates no file.
  bool WritesFile(Access access) const {
    // Read gives false and Write gives true; Delete depends on the state of the store.
    if (access != Access::Delete) return access == Access::Write;
    RegistryStore& store = RegistryStore::ForPath(key_.store);
    // Gives false only when the store was prepared successfully and holds no data. A failed
    // Prepare counts as writing.
    return store.Prepare(false) != ERROR_SUCCESS || store.HasData();
  }

  // The classes root stays the thread's file for the whole batch or snapshot; a key of another
  // file cannot join it, a snapshot takes no writes, and nothing joins once SQLite has given up
  // the transaction.
  bool Join(HKEY handle, ThreadTransaction& thread, Access access) {
    // Inside a batch or snapshot a delete is simply a write; the check for an existing file
    // applies only to calls with their own transaction.
    const bool write = access != Access::Read;
    // Find resolved the root to the current file, which may have changed since the batch began.
    // Replacing it must come before the comparison below, or the root could be refused as foreign.
    if (handle == HKEY_CLASSES_ROOT) key_.store = thread.Path();
    if (key_.store != thread.Path()) {
      status_ = ERROR_INVALID_HANDLE;
    } else if (write && !thread.Writes()) {
      status_ = ERROR_ACCESS_DENIED;
    } else if (thread.Lost()) {
      status_ = write ? ERROR_CANTWRITE : ERROR_CANTREAD;
    }
    if (status_ != ERROR_SUCCESS) return false;
    // Tested before Store is dereferenced; an empty thread transaction gets the Empty scope and
    // never asks to write.
    if (thread.Empty()) {
      txn_.emplace(RegistryStore::ForPath(key_.store), false, StoreTransaction::Scope::Empty);
    } else {
      // The thread's record of deletions is passed along only in a writing batch; a snapshot
      // passes null.
      txn_.emplace(*thread.Store(), write, StoreTransaction::Scope::Join,
                   thread.Writes() ? &thread.Deleted() : nullptr);
    }
    return true;
  }

  OpenKey key_;
  // Stays empty when the handle is unknown or Join refuses the call.
  std::optional<StoreTransaction> txn_;
  LONG status_ = ERROR_SUCCESS;
};

// On input the count includes room for the terminator, on success it returns the length without
// it. A three-character name needs a count of at least 4 and returns 3. When the name does not
// fit, both count and buffer are left alone.
LONG CopyName(const std::u16string& name, LPWSTR buffer, DWORD* cch) {
  if (*cch <= name.size()) return ERROR_MORE_DATA;
  std::copy(name.begin(), name.end(), buffer);
  buffer[name.size()] = 0;
  *cch = static_cast<DWORD>(name.size());
  return ERROR_SUCCESS;
}

// Shared by query and enumeration: null data asks for the size, a short buffer gets
// ERROR_MORE_DATA with the size needed.
LONG CopyData(const StoredValue& value, DWORD* type, BYTE* data, DWORD* cbData) {
  // The type is reported even when the data does not fit.
  if (type != nullptr) *type = value.type;
  const DWORD size = static_cast<DWORD>(value.data.size());
  // With both pointers null the caller learns just the type, or that the value exists.
  if (cbData == nullptr) return data == nullptr ? ERROR_SUCCESS : ERROR_INVALID_PARAMETER;
  if (data == nullptr) {
    *cbData = size;
    return ERROR_SUCCESS;
  }
  if (*cbData < size) {
    *cbData = size;
    return ERROR_MORE_DATA;
  }
  // An empty vector may return a null pointer, which memcpy must not be given even for zero bytes.
  if (size != 0) std::memcpy(data, value.data.data(), size);
  *cbData = size;
  return ERROR_SUCCESS;
}

}  // namespace
}  // namespace comrt::registry

using namespace comrt::registry;

// The options and access mask are ignored. A null or empty subKey opens another handle to the same
// key, with its own entry in the table.
COMRT_API LSTATUS RegOpenKeyExW(HKEY key, LPCWSTR subKey, DWORD /*options*/, REGSAM /*sam*/,
                                PHKEY result) {
  if (result == nullptr) return ERROR_INVALID_PARAMETER;
  *result = nullptr;
  std::vector<std::u16string_view> parts;
  if (!SplitPath(subKey, &parts)) return ERROR_INVALID_PARAMETER;
  RegistryGuard lock;
  KeyCall call(key, Access::Read);
  if (call.Status() != ERROR_SUCCESS) return call.Status();
  KeyId id = kRootKey;
  // The handle is added only after the walk and Finish have succeeded, so a failure leaves no
  // entry behind and the result null.
  const LONG rc = call.Finish(call.Walk(parts, &id));
  if (rc != ERROR_SUCCESS) return rc;
  *result = KeyHandleTable::Instance().Add(
      OpenKey{call.Key().store, id, JoinPath(call.Key().path, parts)});
  return ERROR_SUCCESS;
}

COMRT_API LSTATUS RegCreateKeyExW(HKEY key, LPCWSTR subKey, DWORD /*reserved*/, LPWSTR /*cls*/,
                                  DWORD /*options*/, REGSAM /*sam*/,
                                  SECURITY_ATTRIBUTES* /*security*/, PHKEY result,
                                  DWORD* disposition) {
  if (result == nullptr || subKey == nullptr) return ERROR_INVALID_PARAMETER;
  *result = nullptr;
  std::vector<std::u16string_view> parts;
  if (!SplitPath(subKey, &parts)) return ERROR_INVALID_PARAMETER;
  for (std::u16string_view part : parts) {
    // All lengths are checked before the transaction starts, so one bad component creates nothing.
    if (part.size() > kMaxKeyNameLength) return ERROR_INVALID_PARAMETER;
  }
  RegistryGuard lock;
  KeyCall call(key, Access::Write);
  if (call.Status() != ERROR_SUCCESS) return call.Status();
  KeyId id = call.Key().id;
  bool created = false;
  // Walks down and creates what is missing. For A\B\C with only A present, B and C are created and
  // the call reports REG_CREATED_NEW_KEY, since one new level is enough to set the flag.
  for (std::u16string_view part : parts) {
    LONG rc = call.Txn().FindChild(id, part, &id);
    if (rc == ERROR_FILE_NOT_FOUND) {
      rc = call.Txn().CreateChild(id, part, &id);
      created = true;
    }
    if (rc != ERROR_SUCCESS) return rc;
  }
  // Commit comes before the handle and the disposition are given out, so neither can describe a
  // key that was not stored.
  const LONG rc = call.Finish(ERROR_SUCCESS);
  if (rc != ERROR_SUCCESS) return rc;
  if (disposition != nullptr)
    *disposition = created ? REG_CREATED_NEW_KEY : REG_OPENED_EXISTING_KEY;
  *result = KeyHandleTable::Instance().Add(
      OpenKey{call.Key().store, id, JoinPath(call.Key().path, parts)});
  return ERROR_SUCCESS;
}

COMRT_API LSTATUS RegCloseKey(HKEY key) {
  // The predefined root has no table entry to remove, so closing it succeeds and changes nothing.
  if (key == HKEY_CLASSES_ROOT) return ERROR_SUCCESS;
  RegistryGuard lock;
  // Closing the same handle twice gives ERROR_INVALID_HANDLE the second time.
  return KeyHandleTable::Instance().Remove(key) ? ERROR_SUCCESS : ERROR_INVALID_HANDLE;
}

COMRT_API LSTATUS RegQueryValueExW(HKEY key, LPCWSTR valueName, DWORD* reserved, DWORD* type,
                                   BYTE* data, DWORD* cbData) {
  if (reserved != nullptr) return ERROR_INVALID_PARAMETER;
  if (data != nullptr && cbData == nullptr) return ERROR_INVALID_PARAMETER;
  RegistryGuard lock;
  KeyCall call(key, Access::Read);
  if (call.Status() != ERROR_SUCCESS) return call.Status();
  StoredValue value;
  LONG rc = call.Txn().FindValue(call.Key().id, View(valueName), &value);
  // Sizing and reading share this path: for a 6-byte value, null data returns success with the
  // size 6, and a 4-byte buffer returns ERROR_MORE_DATA, also with 6.
  if (rc == ERROR_SUCCESS) rc = CopyData(value, type, data, cbData);
  return call.Finish(rc);
}

COMRT_API LSTATUS RegSetValueExW(HKEY key, LPCWSTR valueName, DWORD /*reserved*/, DWORD type,
                                 const BYTE* data, DWORD cbData) {
  // Null data is accepted for an empty value, where the size is 0.
  if (data == nullptr && cbData != 0) return ERROR_INVALID_PARAMETER;
  if (View(valueName).size() > kMaxValueNameLength) return ERROR_INVALID_PARAMETER;
  RegistryGuard lock;
  KeyCall call(key, Access::Write);
  if (call.Status() != ERROR_SUCCESS) return call.Status();
  // Type and size are passed on as given, so callers storing strings count the terminator
  // themselves.
  return call.Finish(call.Txn().SetValue(call.Key().id, View(valueName), type, data, cbData));
}

COMRT_API LSTATUS RegEnumKeyExW(HKEY key, DWORD index, LPWSTR name, DWORD* cchName,
                                DWORD* /*reserved*/, LPWSTR cls, DWORD* cchClass,
                                FILETIME* lastWrite) {
  if (name == nullptr || cchName == nullptr) return ERROR_INVALID_PARAMETER;
  RegistryGuard lock;
  KeyCall call(key, Access::Read);
  if (call.Status() != ERROR_SUCCESS) return call.Status();
  std::u16string child;
  LONG rc = call.Txn().ChildAt(call.Key().id, index, &child);
  // The class and time outputs are filled in only once the name has fitted.
  if (rc == ERROR_SUCCESS) rc = CopyName(child, name, cchName);
  if (rc == ERROR_SUCCESS) {
    // Keys carry no class text and no write time here.
    if (cchClass != nullptr) {
      if (cls != nullptr && *cchClass > 0) cls[0] = 0;
      *cchClass = 0;
    }
    if (lastWrite != nullptr) *lastWrite = FILETIME{0, 0};
  }
  return call.Finish(rc);
}

COMRT_API LSTATUS RegEnumValueW(HKEY key, DWORD index, LPWSTR valueName, DWORD* cchValueName,
                                DWORD* /*reserved*/, DWORD* type, BYTE* data, DWORD* cbData) {
  if (valueName == nullptr || cchValueName == nullptr) return ERROR_INVALID_PARAMETER;
  if (data != nullptr && cbData == nullptr) return ERROR_INVALID_PARAMETER;
  RegistryGuard lock;
  KeyCall call(key, Access::Read);
  if (call.Status() != ERROR_SUCCESS) return call.Status();
  StoredValue value;
  LONG rc = call.Txn().ValueAt(call.Key().id, index, &value);
  // The name goes first: if it does not fit, type, data and data size stay untouched. If only the
  // data is too short, the name count has already been overwritten with the length, so a retry
  // must reset it. After the name Path it holds 4, and 4 is too small to receive Path again.
  if (rc == ERROR_SUCCESS) rc = CopyName(value.name, valueName, cchValueName);
  if (rc == ERROR_SUCCESS) rc = CopyData(value, type, data, cbData);
  return call.Finish(rc);
}

COMRT_API LSTATUS RegDeleteValueW(HKEY key, LPCWSTR valueName) {
  RegistryGuard lock;
  // Delete access keeps this from creating a registry file just to find that the value is missing.
  KeyCall call(key, Access::Delete);
  if (call.Status() != ERROR_SUCCESS) return call.Status();
  return call.Finish(call.Txn().DeleteValue(call.Key().id, View(valueName)));
}

COMRT_API LSTATUS RegDeleteKeyW(HKEY key, LPCWSTR subKey) {
  if (subKey == nullptr) return ERROR_INVALID_PARAMETER;
  std::vector<std::u16string_view> parts;
  if (!SplitPath(subKey, &parts)) return ERROR_INVALID_PARAMETER;
  RegistryGuard lock;
  KeyCall call(key, Access::Delete);
  if (call.Status() != ERROR_SUCCESS) return call.Status();
  KeyId id = kRootKey;
  LONG rc = call.Walk(parts, &id);
  if (rc != ERROR_SUCCESS) return rc;
  // An empty path on the root handle leads here; the root key itself cannot be deleted.
  if (id == kRootKey) return ERROR_ACCESS_DENIED;
  DWORD subKeys = 0;
  DWORD longest = 0;
  // Only the child count matters; the longest name is fetched because ChildStats reports both.
  rc = call.Txn().ChildStats(id, &subKeys, &longest);
  if (rc != ERROR_SUCCESS) return rc;
  // Unlike RegDeleteTreeW, this refuses a key that still has subkeys. Values do not prevent the
  // deletion.
  if (subKeys != 0) return ERROR_ACCESS_DENIED;
  return call.Finish(call.Txn().DeleteTree(id, true));
}

COMRT_API LSTATUS RegDeleteTreeW(HKEY key, LPCWSTR subKey) {
  std::vector<std::u16string_view> parts;
  if (!SplitPath(subKey, &parts)) return ERROR_INVALID_PARAMETER;
  RegistryGuard lock;
  KeyCall call(key, Access::Delete);
  if (call.Status() != ERROR_SUCCESS) return call.Status();
  KeyId id = kRootKey;
  const LONG rc = call.Walk(parts, &id);
  if (rc != ERROR_SUCCESS) return rc;
  // The flag is true when a subkey was named, and false when the path is empty and the target is
  // the handle's own key. RegDeleteKeyW passes true in both cases.
  return call.Finish(call.Txn().DeleteTree(id, !parts.empty()));
}

COMRT_API LSTATUS RegQueryInfoKeyW(HKEY key, LPWSTR cls, DWORD* cchClass, DWORD* /*reserved*/,
                                   DWORD* subKeys, DWORD* maxSubKeyLen, DWORD* maxClassLen,
                                   DWORD* values, DWORD* maxValueNameLen, DWORD* maxValueLen,
                                   DWORD* securityDescriptor, FILETIME* lastWrite) {
  RegistryGuard lock;
  KeyCall call(key, Access::Read);
  if (call.Status() != ERROR_SUCCESS) return call.Status();
  // Collected in locals first, so the caller's variables are written only after both queries and
  // Finish have succeeded.
  DWORD childCount = 0, childLength = 0, valueCount = 0, nameLength = 0, dataSize = 0;
  LONG rc = call.Txn().ChildStats(call.Key().id, &childCount, &childLength);
  if (rc == ERROR_SUCCESS)
    rc = call.Txn().ValueStats(call.Key().id, &valueCount, &nameLength, &dataSize);
  rc = call.Finish(rc);
  if (rc != ERROR_SUCCESS) return rc;
  // Keys have no class text, so the class comes back empty and its lengths as 0.
  if (cchClass != nullptr) {
    if (cls != nullptr && *cchClass > 0) cls[0] = 0;
    *cchClass = 0;
  }
  if (subKeys != nullptr) *subKeys = childCount;
  if (maxSubKeyLen != nullptr) *maxSubKeyLen = childLength;
  if (maxClassLen != nullptr) *maxClassLen = 0;
  if (values != nullptr) *values = valueCount;
  if (maxValueNameLen != nullptr) *maxValueNameLen = nameLength;
  if (maxValueLen != nullptr) *maxValueLen = dataSize;
  if (securityDescriptor != nullptr) *securityDescriptor = 0;
  if (lastWrite != nullptr) *lastWrite = FILETIME{0, 0};
  return ERROR_SUCCESS;
}

COMRT_API LSTATUS ComrtRegistryBeginBatch() {
  try {
    // Later Reg* calls on this thread join the batch through KeyCall, and their changes share its
    // outcome.
    return ThreadTransaction::Current().Begin(ThreadTransaction::Kind::Write);
  } catch (const std::bad_alloc&) {
    return ERROR_NOT_ENOUGH_MEMORY;
  }
}

COMRT_API LSTATUS ComrtRegistryEndBatch(BOOL commit) {
  // Any nonzero commit value asks for the changes to be kept; FALSE ends the batch without
  // committing.
  return ThreadTransaction::Current().End(ThreadTransaction::Kind::Write, commit != FALSE);
}

COMRT_API LSTATUS ComrtRegistryBeginSnapshot() {
  try {
    // Until the snapshot ends, writes and deletes on this thread's registry file are refused with
    // ERROR_ACCESS_DENIED.
    return ThreadTransaction::Current().Begin(ThreadTransaction::Kind::Read);
  } catch (const std::bad_alloc&) {
    return ERROR_NOT_ENOUGH_MEMORY;
  }
}

COMRT_API LSTATUS ComrtRegistryEndSnapshot() {
  // A snapshot takes no writes, so there is nothing to commit.
  return ThreadTransaction::Current().End(ThreadTransaction::Kind::Read, false);
}
