// Fills a fresh registry with arbitrary keys and values under the category and class keys,
// then reads everything back the way the categories manager does and builds the format lists
// and the query objects from it.
//
// Input: records of [op][base][path][name][type][data], where path, name and data are a
// length byte followed by that many UTF-16 code units (data: bytes). Besides creating keys,
// setting, deleting values and trees, records open and end write batches, rewrite a tree in
// one batch as a registration does, and read inside a snapshot.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "comrt/alloc.h"
#include "comrt/com.h"
#include "comrt/comcat.h"
#include "comrt/registry.h"
#include "core/errors.h"
#include "fuzz/support/private_registry.h"
#include "query/format_list.h"
#include "query/image_export_query.h"
#include "query/image_import_query.h"
#include "query/query_environment.h"

namespace {

// Turns the input into a bounded run of registry operations, then reads the resulting tree at
// three levels: raw keys and values, the component categories manager, and the format lists with
// their query objects. Decoding yields zeros and empty fields once the bytes run out, so a cut-off
// record still applies as a complete one. Open write batches carry over from record to record
// through a global count, and the entry point ends them before the reading starts. Broken
// guarantees, such as a value that reads back changed, abort the process, while most failing
// result codes are simply passed over.
constexpr int kMaxRecords = 48;
// The root is depth 0. A key at depth 12 still has its values read, but its subkeys are not
// visited.
constexpr int kMaxDepth = 12;
// Bounds the keys of one whole walk and also the steps of each enumerator loop, so an enumerator
// that never reports its end cannot hang the run.
constexpr int kMaxKeysVisited = 400;
constexpr int kMaxBatchDepth = 3;

// Each base ends in a backslash, so the record's text continues the path below it. Several bases
// share one class id, which lets separate records build up the same class, and the last names the
// category that BuildFormatLists looks up first.
const char16_t* const kBases[] = {
    u"Component Categories\\",
    u"CLSID\\",
    u"CLSID\\{6B1E2C3A-0001-4F00-9A00-00000000A001}\\",
    u"CLSID\\{6B1E2C3A-0001-4F00-9A00-00000000A001}\\Implemented Categories\\",
    u"Component Categories\\{A1B2C3D4-0000-4000-8000-0000000000A1}\\",
};

// A cursor over bytes it does not own, so the buffer must outlive it. The position only moves
// forward and no read goes past the end.
class Reader {
 public:
  Reader(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  bool Done() const { return pos_ >= size_; }
  uint8_t Byte() { return pos_ < size_ ? data_[pos_++] : 0; }
  // The length counts code units, low byte first: 02 41 00 42 00 gives "AB". If the input ends
  // early the text is shorter, and a single leftover byte stays for the next field.
  std::u16string Text() {
    const size_t n = Byte();
    std::u16string text;
    for (size_t i = 0; i < n && pos_ + 1 < size_; ++i, pos_ += 2) {
      text += static_cast<char16_t>(data_[pos_] | (data_[pos_ + 1] << 8));
    }
    // Names cannot hold a zero: the calls take terminated strings.
    for (char16_t& c : text) c = c == 0 ? u'0' : c;
    return text;
  }
  // The length is an upper limit: a length byte of 5 with two bytes left gives two bytes.
  std::vector<BYTE> Bytes() {
    const size_t n = Byte();
    std::vector<BYTE> bytes;
    for (size_t i = 0; i < n && pos_ < size_; ++i) bytes.push_back(data_[pos_++]);
    return bytes;
  }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t pos_ = 0;
};

// Batches begun by operation 4 and not yet ended. The batch inside Rewrite is not counted here.
int g_batchDepth = 0;

// Deletes path and writes it again with its value, all in one batch: the key keeps its
// identity, so a handle opened before reads the new value.
void Rewrite(const std::u16string& path, const std::u16string& name, DWORD type,
             const std::vector<BYTE>& data) {
  // Opened ahead of the batch so that it refers to the key as it was before the deletion. It stays
  // null when there is no such key yet, and the final check is then skipped.
  HKEY before = nullptr;
  if (RegOpenKeyExW(HKEY_CLASSES_ROOT, path.c_str(), 0, KEY_READ, &before) != ERROR_SUCCESS) {
    before = nullptr;
  }
  comrt::RegistryBatch batch;
  if (batch.Status() != ERROR_SUCCESS) std::abort();
  RegDeleteTreeW(HKEY_CLASSES_ROOT, path.c_str());
  HKEY key = nullptr;
  bool written = false;
  if (RegCreateKeyExW(HKEY_CLASSES_ROOT, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                      nullptr) == ERROR_SUCCESS) {
    written = RegSetValueExW(key, name.c_str(), 0, type, data.empty() ? nullptr : data.data(),
                             static_cast<DWORD>(data.size())) == ERROR_SUCCESS;
    RegCloseKey(key);
  }
  // Commit stands first in the condition so that it runs even when setting the value failed.
  written = batch.Commit() == ERROR_SUCCESS && written;
  if (before == nullptr) return;
  DWORD size = 0;
  const LONG rc = RegQueryValueExW(before, name.c_str(), nullptr, nullptr, nullptr, &size);
  // A value is demanded only if both the write and the commit succeeded; otherwise its absence
  // proves nothing.
  if (written && rc != ERROR_SUCCESS) std::abort();
  RegCloseKey(before);
}

void ReadInSnapshot(const std::u16string& path, const std::u16string& name) {
  const comrt::RegistrySnapshot snapshot;
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_CLASSES_ROOT, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return;
  DWORD size = 0;
  if (RegQueryValueExW(key, name.c_str(), nullptr, nullptr, nullptr, &size) == ERROR_SUCCESS) {
    std::vector<BYTE> data(size + 1);
    RegQueryValueExW(key, name.c_str(), nullptr, nullptr, data.data(), &size);
  }
  // The refusal is demanded only when the snapshot took hold and no batch from an earlier record
  // is open. Otherwise the write below is not even tried.
  const bool own = snapshot.Status() == ERROR_SUCCESS && g_batchDepth == 0;
  if (own && RegSetValueExW(key, nullptr, 0, REG_SZ, nullptr, 0) != ERROR_ACCESS_DENIED) {
    std::abort();  // a snapshot takes no writes
  }
  RegCloseKey(key);
}

// Every field is decoded whatever the operation, including those it ignores, so the record layout
// does not depend on the operation. An operation byte of 9 gives 9 % 8 = 1, which sets a value,
// and a base byte of 7 gives 7 % 5 = 2, the third base.
void Apply(Reader& in) {
  const uint8_t op = in.Byte() % 8;
  const std::u16string path = kBases[in.Byte() % std::size(kBases)] + in.Text();
  const std::u16string name = in.Text();
  const uint8_t typeByte = in.Byte();
  // Bytes 0 to 15 pass through as the type, known to the registry or not; larger ones become
  // REG_SZ.
  const DWORD type = typeByte < 16 ? typeByte : REG_SZ;
  const std::vector<BYTE> data = in.Bytes();
  HKEY key = nullptr;
  switch (op) {
    case 0:
      if (RegCreateKeyExW(HKEY_CLASSES_ROOT, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                          &key, nullptr) == ERROR_SUCCESS) {
        RegCloseKey(key);
      }
      break;
    case 1:
      if (RegCreateKeyExW(HKEY_CLASSES_ROOT, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                          &key, nullptr) != ERROR_SUCCESS) {
        break;
      }
      if (RegSetValueExW(key, name.c_str(), 0, type, data.empty() ? nullptr : data.data(),
                         static_cast<DWORD>(data.size())) == ERROR_SUCCESS) {
        // What was written reads back unchanged.
        std::vector<BYTE> back(data.size() + 1);
        // One byte more than was written is offered, so the buffer is never empty and a value that
        // grew is noticed: after writing 4 bytes, 5 are offered and the size must come back as 4.
        DWORD size = static_cast<DWORD>(back.size());
        DWORD backType = 0;
        if (RegQueryValueExW(key, name.c_str(), nullptr, &backType, back.data(), &size) !=
                ERROR_SUCCESS ||
            backType != type || size != data.size() ||
            (size != 0 && std::memcmp(back.data(), data.data(), size) != 0)) {
          std::abort();
        }
      }
      RegCloseKey(key);
      break;
    case 2:
      if (RegOpenKeyExW(HKEY_CLASSES_ROOT, path.c_str(), 0, KEY_ALL_ACCESS, &key) ==
          ERROR_SUCCESS) {
        RegDeleteValueW(key, name.c_str());
        RegCloseKey(key);
      }
      break;
    case 3:
      RegDeleteTreeW(HKEY_CLASSES_ROOT, path.c_str());
      break;
    case 4:
      // Batches may nest three deep. The count rises only if the batch really began, so that it
      // matches the number of ends still owed.
      if (g_batchDepth < kMaxBatchDepth && ComrtRegistryBeginBatch() == ERROR_SUCCESS) {
        ++g_batchDepth;
      }
      break;
    case 5:
      if (g_batchDepth > 0) {
        // The low bit of the type byte picks the argument, so both ways of ending a batch occur.
        ComrtRegistryEndBatch((typeByte & 1) != 0 ? TRUE : FALSE);
        --g_batchDepth;
      }
      break;
    case 6:
      Rewrite(path, name, type, data);
      break;
    default:
      ReadInSnapshot(path, name);
      break;
  }
}

// Enumerates values with the list builder's buffers (256-character names, 18 data bytes),
// then with the sizes the registry asks for.
void ReadValues(HKEY key) {
  for (DWORD index = 0;; ++index) {
    char16_t name[256];
    BYTE data[18];
    DWORD length = 256;
    DWORD size = sizeof data;
    DWORD type = 0;
    const LONG rc = RegEnumValueW(key, index, name, &length, nullptr, &type, data, &size);
    // ERROR_MORE_DATA does not end the loop: one value too large for these buffers must not hide
    // those after it. Such a value is skipped below, and the second read is done only for values
    // that fitted.
    if (rc == ERROR_NO_MORE_ITEMS || (rc != ERROR_SUCCESS && rc != ERROR_MORE_DATA)) break;
    if (rc != ERROR_SUCCESS) continue;
    DWORD needed = 0;
    if (RegQueryValueExW(key, name, nullptr, &type, nullptr, &needed) != ERROR_SUCCESS) continue;
    // The spare byte keeps the allocation non-empty for a value without data.
    std::unique_ptr<BYTE[]> exact(new BYTE[needed + 1]);
    RegQueryValueExW(key, name, nullptr, &type, exact.get(), &needed);
  }
}

// The visited count is shared by the whole recursion, so the limit holds for the tree and not per
// level. A key that cannot be opened is passed over without being counted.
void Walk(HKEY key, int depth, int* visited) {
  ReadValues(key);
  if (depth >= kMaxDepth) return;
  for (DWORD index = 0; *visited < kMaxKeysVisited; ++index) {
    char16_t name[256];
    DWORD length = 256;
    const LONG rc = RegEnumKeyExW(key, index, name, &length, nullptr, nullptr, nullptr, nullptr);
    if (rc != ERROR_SUCCESS) break;
    HKEY child = nullptr;
    if (RegOpenKeyExW(key, name, 0, KEY_READ, &child) != ERROR_SUCCESS) continue;
    ++*visited;
    Walk(child, depth + 1, visited);
    RegCloseKey(child);
  }
}

// Takes each class id to its ProgID and back. The id that comes back is not compared, since the
// input may give several classes the same ProgID.
void Drain(IEnumGUID* e) {
  GUID guid{};
  for (int i = 0; i < kMaxKeysVisited && e->Next(1, &guid, nullptr) == S_OK; ++i) {
    LPOLESTR progId = nullptr;
    if (SUCCEEDED(ProgIDFromCLSID(guid, &progId))) {
      CLSID back{};
      CLSIDFromProgID(progId, &back);
      CoTaskMemFree(progId);
    }
  }
}

void ReadCategories() {
  ICatInformation* info = nullptr;
  // The manager must be creatable whatever the records wrote, so a failure here aborts.
  if (FAILED(CoCreateInstance(CLSID_StdComponentCategoriesMgr, nullptr, 0x17, IID_ICatInformation,
                              reinterpret_cast<void**>(&info)))) {
    std::abort();
  }
  IEnumCATEGORYINFO* categories = nullptr;
  if (SUCCEEDED(info->EnumCategories(0x800, &categories))) {
    CATEGORYINFO entry{};
    for (int i = 0; i < kMaxKeysVisited && categories->Next(1, &entry, nullptr) == S_OK; ++i) {
      LPWSTR desc = nullptr;
      if (SUCCEEDED(info->GetCategoryDesc(entry.catid, 0x800, &desc))) CoTaskMemFree(desc);
      IEnumGUID* members = nullptr;
      if (SUCCEEDED(info->EnumClassesOfCategories(1, &entry.catid, 0, nullptr, &members))) {
        Drain(members);
        members->Release();
      }
    }
    categories->Release();
  }
  IEnumGUID* all = nullptr;
  // A count of -1 is the COM convention for no restriction, so classes are listed whatever
  // categories they implement or require.
  if (SUCCEEDED(info->EnumClassesOfCategories(static_cast<ULONG>(-1), nullptr,
                                              static_cast<ULONG>(-1), nullptr, &all))) {
    Drain(all);
    all->Release();
  }
  info->Release();
}

// The format-list builder over what was written: the fuzz category and the library's own,
// then both query objects and their filter strings. Only clean result codes may come out.
void BuildFormatLists() {
  const CATID categories[] = {comrt::MakeGuid("A1B2C3D4-0000-4000-8000-0000000000A1"),
                              CATID_ImageImport, CATID_ImageExport};
  for (const CATID& category : categories) {
    vx::FormatList list;
    list.categoryId = category;
    try {
      // The builder may refuse the registry's content by throwing Errors. The list is then left
      // unread, as it may be only partly filled.
      vx::BuildFormatList(list, vx::SystemCategories(), vx::SystemRegistry());
    } catch (Errors) {
      continue;
    }
    for (const vx::FormatRecord& record : list.records) {
      // A record can supply up to 255 characters, so these limits have to be kept by the builder
      // and not by the input.
      if (record.filterName.size() > 128) std::abort();
      for (const auto& extension : record.extensions) {
        if (extension.size() > 8) std::abort();
      }
    }
    for (bool withAll : {false, true}) {
      BSTR filter = nullptr;
      if (SUCCEEDED(vx::BuildFilterString(list, withAll, &filter))) SysFreeString(filter);
    }
  }
  vx::SetQueryEnvironmentForTesting(nullptr);  // forget the lists of the previous input
  IZUZavezImportQuery* importQuery = nullptr;
  if (SUCCEEDED(vx::CreateInstanceOf<vx::ImageImportQuery>(
          nullptr, IID_IZUZavezImportQuery, reinterpret_cast<void**>(&importQuery)))) {
    BSTR filter = nullptr;
    if (SUCCEEDED(importQuery->GetImportFilterString(&filter))) SysFreeString(filter);
    importQuery->Release();
  }
  IZUZavezExportQuery* exportQuery = nullptr;
  if (SUCCEEDED(vx::CreateInstanceOf<vx::ImageExportQuery>(
          nullptr, IID_IZUZavezExportQuery, reinterpret_cast<void**>(&exportQuery)))) {
    BSTR filter = nullptr;
    if (SUCCEEDED(exportQuery->GetExportFilterString(&filter))) SysFreeString(filter);
    exportQuery->Release();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Has to precede every registry call, because the deletion below empties all of
  // HKEY_CLASSES_ROOT.
  vxfuzz::UsePrivateRegistry("registry-fill");
  std::unique_ptr<uint8_t[]> copy(new uint8_t[size + 1]);
  if (size != 0) std::memcpy(copy.get(), data, size);
  // A fresh registry for every input.
  RegDeleteTreeW(HKEY_CLASSES_ROOT, nullptr);
  Reader in(copy.get(), size);
  // At most 48 records are applied; input beyond them is ignored.
  for (int i = 0; i < kMaxRecords && !in.Done(); ++i) Apply(in);
  // Batches left open are ended before anything is read. Otherwise they would also reach into the
  // next input, whose initial deletion would run inside them.
  for (; g_batchDepth > 0; --g_batchDepth) ComrtRegistryEndBatch(TRUE);
  int visited = 0;
  Walk(HKEY_CLASSES_ROOT, 0, &visited);
  ReadCategories();
  BuildFormatLists();
  return 0;
}
