// The runtime calls that make storages: in memory and in a storage file.
#include <cerrno>
#include <memory>
#include <new>

#include "comrt/storage.h"
#include "element_storage.h"
#include "memory_element_store.h"
#include "runtime/base/sqlite_file.h"
#include "runtime/base/task_text.h"
#include "runtime/base/text_convert.h"
#include "sqlite_element_store.h"
#include "storage_name.h"
#include "transacted_element_store.h"

namespace {

using comrt::ElementStorage;
using comrt::ElementStore;
using comrt::StorageCore;

// Makes storages over an element store held in memory or in a SQLite file, and moves a damaged
// storage file out of the way. The file calls first check their arguments, which also nulls the
// result and converts the path, then open or create the store and hand it to one common step that
// wraps it in a storage object. That work runs under Guarded, so exceptions there come back as
// result codes. Setting aside tries to open the file first and moves it only when that reports
// corruption.
constexpr DWORD kFileModeBits =
    3 | 0x70 | STGM_TRANSACTED | STGM_CREATE | STGM_PRIORITY | STGM_CONVERT | STGM_DELETEONRELEASE;

// Shared by opening and creating. Once ppstg is known to be valid it is nulled, so every later
// failure leaves the caller a null storage.
HRESULT CheckFileArguments(LPCOLESTR path, DWORD mode, IStorage** ppstg, std::u16string* wide,
                           std::string* utf8) {
  if (ppstg == nullptr) return STG_E_INVALIDPOINTER;
  *ppstg = nullptr;
  if (path == nullptr || path[0] == 0) return STG_E_INVALIDNAME;
  // The low two bits are the access mode: 0 reads, 1 writes, 2 does both, and 3 is no mode at all.
  if ((mode & 3) == 3 || (mode & ~kFileModeBits) != 0) return STG_E_INVALIDFLAG;
  // These flags are in kFileModeBits, so they get past the test above and are answered as
  // unsupported, not as invalid. A mode that also has an unknown bit has already failed with
  // STG_E_INVALIDFLAG.
  if ((mode & (STGM_CONVERT | STGM_DELETEONRELEASE | STGM_PRIORITY)) != 0) {
    return STG_E_INVALIDFUNCTION;
  }
  *wide = path;
  auto converted = comrt::FileNameFromUtf16(*wide);
  if (!converted) return STG_E_INVALIDNAME;
  *utf8 = std::move(*converted);
  return S_OK;
}

// Takes over the store. The result is assigned last, so an exception on the way leaves *ppstg
// null.
HRESULT Publish(std::unique_ptr<ElementStore> store, DWORD mode, std::u16string name,
                IStorage** ppstg) {
  // The wrapper goes around the real store, whichever kind it is, and holds changes back until
  // Commit.
  if ((mode & STGM_TRANSACTED) != 0) {
    store = std::make_unique<comrt::TransactedElementStore>(std::move(store));
  }
  auto core = std::make_shared<StorageCore>(std::move(store));
  *ppstg = new ElementStorage(std::move(core), mode & ~STGM_CREATE, std::move(name));
  return S_OK;
}

}  // namespace

COMRT_API HRESULT StgCreateMemoryStorage(IStorage** ppstg) {
  if (ppstg == nullptr) return STG_E_INVALIDPOINTER;
  *ppstg = nullptr;
  return comrt::Guarded([&] {
    // Without STGM_TRANSACTED in this mode, Publish adds no pending layer: changes go straight to
    // the map.
    return Publish(std::make_unique<comrt::MemoryElementStore>(),
                   STGM_READWRITE | STGM_SHARE_EXCLUSIVE, {}, ppstg);
  });
}

COMRT_API HRESULT ComrtStgOpenStorageFile(LPCOLESTR path, DWORD mode, IStorage** ppstg) {
  std::u16string wide;
  std::string utf8;
  HRESULT hr = CheckFileArguments(path, mode, ppstg, &wide, &utf8);
  if (FAILED(hr)) return hr;
  // The shared check lets STGM_CREATE through for the creating call, so opening has to refuse it
  // itself.
  if ((mode & STGM_CREATE) != 0) return STG_E_INVALIDFLAG;
  return comrt::Guarded([&] {
    std::unique_ptr<comrt::SqliteElementStore> store;
    const HRESULT opened = comrt::SqliteElementStore::Open(utf8, &store);
    if (FAILED(opened)) return opened;
    return Publish(std::move(store), mode, std::move(wide), ppstg);
  });
}

COMRT_API HRESULT ComrtStgCreateStorageFile(LPCOLESTR path, DWORD mode, IStorage** ppstg) {
  std::u16string wide;
  std::string utf8;
  HRESULT hr = CheckFileArguments(path, mode, ppstg, &wide, &utf8);
  if (FAILED(hr)) return hr;
  // A new file is for writing into.
  if ((mode & 3) == STGM_READ) return STG_E_INVALIDFLAG;
  return comrt::Guarded([&] {
    std::unique_ptr<comrt::SqliteElementStore> store;
    // Without STGM_CREATE an existing file is left alone and the call answers
    // STG_E_FILEALREADYEXISTS.
    const HRESULT created =
        comrt::SqliteElementStore::Create(utf8, (mode & STGM_CREATE) != 0, &store);
    if (FAILED(created)) return created;
    return Publish(std::move(store), mode, std::move(wide), ppstg);
  });
}

namespace {

HRESULT FromErrno(int error) {
  return error == EACCES || error == EPERM || error == EROFS ? STG_E_ACCESSDENIED
         : error == ENOENT                                   ? STG_E_FILENOTFOUND
                                                             : STG_E_WRITEFAULT;
}

// A name that does not convert to UTF-16 is left out, so the result may be shorter than the input.
std::vector<std::u16string> WideNames(const std::vector<std::string>& names) {
  std::vector<std::u16string> wide;
  for (const std::string& name : names) {
    if (auto converted = comrt::Utf8ToUtf16(name)) wide.push_back(std::move(*converted));
  }
  return wide;
}

}  // namespace

COMRT_API HRESULT ComrtStgSetAsideDamagedFile(LPCOLESTR path, LPOLESTR* movedTo,
                                              LPOLESTR* streams) {
  if (movedTo == nullptr || streams == nullptr) return STG_E_INVALIDPOINTER;
  *movedTo = nullptr;
  *streams = nullptr;
  if (path == nullptr || path[0] == 0) return STG_E_INVALIDNAME;
  const auto utf8 = comrt::FileNameFromUtf16(std::u16string_view(path));
  if (!utf8) return STG_E_INVALIDNAME;
  return comrt::Guarded([&]() -> HRESULT {
    {
      // The inner block ends the store's life before the file is moved.
      std::unique_ptr<comrt::SqliteElementStore> store;
      const HRESULT opened = comrt::SqliteElementStore::Open(*utf8, &store);
      // A file that opens gives S_FALSE, meaning nothing was moved; other failures, such as a
      // missing file, go back unchanged.
      if (opened != STG_E_DOCFILECORRUPT) return SUCCEEDED(opened) ? S_FALSE : opened;
    }
    std::string moved;
    if (const int error = comrt::SetAsideFile(*utf8, &moved); error != 0) return FromErrno(error);
    *movedTo = comrt::TaskMemText(std::u16string_view(comrt::FileNameToUtf16(moved)));
    *streams = comrt::TaskMemTextList(WideNames(comrt::SqliteElementStore::ReadableNames(moved)));
    // Success needs both texts; otherwise the one that was allocated is freed and both pointers
    // return null.
    if (*movedTo != nullptr && *streams != nullptr) return S_OK;
    CoTaskMemFree(std::exchange(*movedTo, nullptr));
    CoTaskMemFree(std::exchange(*streams, nullptr));
    return STG_E_INSUFFICIENTMEMORY;
  });
}
