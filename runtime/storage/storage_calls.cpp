// The runtime calls that make storages: in memory and in a storage file.
#include <memory>
#include <new>

#include "comrt/storage.h"
#include "element_storage.h"
#include "memory_element_store.h"
#include "runtime/base/text_convert.h"
#include "sqlite_element_store.h"
#include "storage_name.h"
#include "transacted_element_store.h"

namespace {

using comrt::ElementStorage;
using comrt::ElementStore;
using comrt::StorageCore;

constexpr DWORD kFileModeBits =
    3 | 0x70 | STGM_TRANSACTED | STGM_CREATE | STGM_PRIORITY | STGM_CONVERT | STGM_DELETEONRELEASE;

HRESULT CheckFileArguments(LPCOLESTR path, DWORD mode, IStorage** ppstg, std::u16string* wide,
                           std::string* utf8) {
  if (ppstg == nullptr) return STG_E_INVALIDPOINTER;
  *ppstg = nullptr;
  if (path == nullptr || path[0] == 0) return STG_E_INVALIDNAME;
  if ((mode & 3) == 3 || (mode & ~kFileModeBits) != 0) return STG_E_INVALIDFLAG;
  if ((mode & (STGM_CONVERT | STGM_DELETEONRELEASE | STGM_PRIORITY)) != 0) {
    return STG_E_INVALIDFUNCTION;
  }
  *wide = path;
  auto converted = comrt::Utf16ToUtf8(*wide);
  if (!converted) return STG_E_INVALIDNAME;
  *utf8 = std::move(*converted);
  return S_OK;
}

HRESULT Publish(std::unique_ptr<ElementStore> store, DWORD mode, std::u16string name,
                IStorage** ppstg) {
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
    return Publish(std::make_unique<comrt::MemoryElementStore>(),
                   STGM_READWRITE | STGM_SHARE_EXCLUSIVE, {}, ppstg);
  });
}

COMRT_API HRESULT ComrtStgOpenStorageFile(LPCOLESTR path, DWORD mode, IStorage** ppstg) {
  std::u16string wide;
  std::string utf8;
  HRESULT hr = CheckFileArguments(path, mode, ppstg, &wide, &utf8);
  if (FAILED(hr)) return hr;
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
    const HRESULT created =
        comrt::SqliteElementStore::Create(utf8, (mode & STGM_CREATE) != 0, &store);
    if (FAILED(created)) return created;
    return Publish(std::move(store), mode, std::move(wide), ppstg);
  });
}
