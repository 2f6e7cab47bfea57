#include "query/image_export_query.h"

#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

#include "comrt/alloc.h"
#include "comrt/com_ptr.h"
#include "comrt/ocidl.h"
#include "query/extra_settings_stream.h"
#include "query/query_environment.h"
#include "query/shared_format_list.h"

namespace vx {

namespace {

// Structured storage opens the streams inside a storage with exclusive sharing, so both modes
// carry that flag. A stream must therefore be let go before the same name is opened or created
// again.
constexpr DWORD kOpenMode = STGM_READWRITE | STGM_SHARE_EXCLUSIVE;              // 0x12
constexpr DWORD kCreateMode = STGM_CREATE | STGM_SHARE_EXCLUSIVE | STGM_WRITE;  // 0x1011
constexpr OLECHAR kCaption[] = u"Export Image";

// Opens the exporter's settings stream for reading; an empty holder when there is none.
comrt::ComPtr<IStream> OpenSettingsStream(IStorage* storage, IPersistStream* persist) {
  comrt::ComPtr<IStream> stream;
  comrt::TaskMem<OLECHAR> name(MakeStreamName(persist));
  if (name.Get() == nullptr) return stream;
  if (FAILED(storage->OpenStream(name.Get(), nullptr, kOpenMode, 0, stream.Put()))) stream.Reset();
  return stream;
}

// Creates (or replaces) the exporter's settings stream; an empty holder on failure.
comrt::ComPtr<IStream> CreateSettingsStream(IStorage* storage, IPersistStream* persist) {
  comrt::ComPtr<IStream> stream;
  comrt::TaskMem<OLECHAR> name(MakeStreamName(persist));
  if (name.Get() == nullptr) return stream;
  if (FAILED(storage->CreateStream(name.Get(), kCreateMode, 0, 0, stream.Put()))) stream.Reset();
  return stream;
}

// Loads what the storage holds for the exporter; false only when the exporter refused the
// stored record. No IPersistStream, no name or no stream keep its settings as they are.
bool LoadSettings(IUnknown* exporter, IStorage* storage) {
  comrt::ComPtr<IPersistStream> persist;
  if (FAILED(exporter->QueryInterface(IID_IPersistStream, persist.PutVoid()))) return true;
  comrt::ComPtr<IStream> stream = OpenSettingsStream(storage, persist.Get());
  return !stream || SUCCEEDED(persist->Load(stream.Get()));
}

// Unlike ConfigureOne, this saves without asking IsDirty, and no failure reaches the caller. TRUE
// tells the exporter to clear its dirty flag.
void SaveSettingsQuietly(IUnknown* exporter, IStorage* storage) {
  comrt::ComPtr<IPersistStream> persist;
  if (FAILED(exporter->QueryInterface(IID_IPersistStream, persist.PutVoid()))) return;
  comrt::ComPtr<IStream> stream = CreateSettingsStream(storage, persist.Get());
  if (stream) persist->Save(stream.Get(), TRUE);
}

// Page count of one new instance of clsid; its pages appended to out when out is given.
bool PagesOf(ClassApi& classes, REFCLSID clsid, comrt::ComPtr<ISpecifyPropertyPages>& object,
             CAUUID& pages) {
  // On true the caller holds the new instance in object and owns the array in pages.pElems, which
  // it must free with CoTaskMemFree. On false it skips the class.
  pages = {0, nullptr};
  if (FAILED(classes.Create(clsid, IID_ISpecifyPropertyPages, object.PutVoid()))) return false;
  if (FAILED(object->GetPages(&pages))) {
    object.Reset();
    return false;
  }
  return true;
}

}  // namespace

LPOLESTR MakeStreamName(IPersistStream* persist) {
  CLSID clsid{};
  if (persist == nullptr || FAILED(persist->GetClassID(&clsid))) return nullptr;
  return MakeStreamNameOf(clsid);
}

HRESULT CollectPages(const FormatList& list, CLSID** pages, ULONG* pageCount, IUnknown*** objects,
                     ULONG* objectCount) {
  if (pages == nullptr || pageCount == nullptr || objects == nullptr || objectCount == nullptr) {
    return E_POINTER;
  }
  ClassApi& classes = *CurrentQueryEnvironment().classes;
  // The list is walked twice, first to count the pages and then to copy them, because the array is
  // allocated once at its full size. Both passes create new instances, and a class that fails in a
  // pass is skipped there.
  ULONG total = 0;
  for (const FormatRecord& record : list.records) {
    comrt::ComPtr<ISpecifyPropertyPages> object;
    CAUUID found{};
    if (!PagesOf(classes, record.clsid, object, found)) continue;
    total += found.cElems;
    CoTaskMemFree(found.pElems);
  }
  if (total == 0 || list.records.empty()) return E_FAIL;

  comrt::TaskMem<CLSID> pageArray(static_cast<CLSID*>(CoTaskMemAlloc(total * sizeof(CLSID))));
  comrt::TaskMem<IUnknown*> objectArray(
      // NOLINTNEXTLINE(bugprone-sizeof-expression): an array of interface pointers
      static_cast<IUnknown**>(CoTaskMemAlloc(list.records.size() * sizeof(IUnknown*))));
  if (pageArray.Get() == nullptr || objectArray.Get() == nullptr) return E_OUTOFMEMORY;
  std::memset(pageArray.Get(), 0, total * sizeof(CLSID));
  std::memset(objectArray.Get(), 0,
              list.records.size() * sizeof(IUnknown*));  // NOLINT(bugprone-sizeof-expression)

  ULONG pagesStored = 0;
  ULONG objectsStored = 0;
  for (const FormatRecord& record : list.records) {
    comrt::ComPtr<ISpecifyPropertyPages> object;
    CAUUID found{};
    if (!PagesOf(classes, record.clsid, object, found)) continue;
    // A class that now reports more pages than in the first pass gives only what fits.
    const ULONG take = std::min(found.cElems, total - pagesStored);
    // With total 5 and 3 pages already stored, a class that now reports 4 gives 5 - 3 = 2, so the
    // copy stays inside pageArray.
    std::memcpy(pageArray.Get() + pagesStored, found.pElems, take * sizeof(CLSID));
    pagesStored += take;
    CoTaskMemFree(found.pElems);
    IUnknown* unknown = nullptr;
    // This reference belongs to the array and outlives object, whose own reference ends with the
    // loop step. A record adds at most one entry, so records.size() slots are enough.
    if (SUCCEEDED(object->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&unknown)))) {
      objectArray.Get()[objectsStored++] = unknown;
    }
  }
  // Only the identifiers actually gathered reach the frame.
  *pages = pageArray.Detach();
  *pageCount = pagesStored;
  *objects = objectArray.Detach();
  *objectCount = objectsStored;
  return S_OK;
}

HRESULT ImageExportQuery::FinalConstruct() {
  const QueryEnvironment& env = CurrentQueryEnvironment();
  // The list is shared by the process; this object borrows it and must not free it.
  formats_ = ExportFormats().Acquire(*env.categories, *env.registry);
  if (formats_ == nullptr) return E_FAIL;
  return AggregateFreeThreadedMarshaler();
}

void* ImageExportQuery::FindInterface(REFIID riid) {
  // The cast comes before the conversion to void* so that the address is that of the interface
  // base, which need not be the start of the object.
  return riid == IID_IZUZavezExportQuery ? static_cast<IZUZavezExportQuery*>(this) : nullptr;
}

HRESULT ImageExportQuery::GetExportFilterString(BSTR* filter) {
  if (filter == nullptr) return E_POINTER;
  // No all-formats entry is asked for, so filter entry k is records[k], matching the zero-based
  // index that GetExportObject takes.
  return BuildFilterString(*formats_, false, filter);
}

HRESULT ImageExportQuery::CreateExporter(BSTR fileName, LONG filterIndex,
                                         comrt::ComPtr<IZUZavezExport>& exporter) const {
  ClassApi& classes = *CurrentQueryEnvironment().classes;
  const auto& records = formats_->records;
  HRESULT hr = E_FAIL;
  if (filterIndex >= 0 && static_cast<size_t>(filterIndex) < records.size()) {
    hr = classes.Create(records[filterIndex].clsid, IID_IZUZavezExport, exporter.PutVoid());
  }
  if (FAILED(hr)) {
    hr = CreateByExtension(*formats_, fileName, IID_IZUZavezExport, exporter.PutVoid(), classes);
  }
  return hr;
}

// A stored record that the exporter refuses gives a fresh exporter with its defaults: the
// library's own exporters keep nothing of a refused record, but another module's might.
HRESULT ImageExportQuery::GetExportObject(BSTR fileName, LONG filterIndex, IStorage* pStorage,
                                          IZUZavezExport** obj) {
  if (obj == nullptr) return E_INVALIDARG;
  *obj = nullptr;
  comrt::ComPtr<IZUZavezExport> exporter;
  HRESULT hr = CreateExporter(fileName, filterIndex, exporter);
  if (FAILED(hr)) return hr;
  if (pStorage != nullptr && !LoadSettings(exporter.Get(), pStorage)) {
    hr = CreateExporter(fileName, filterIndex, exporter);
    if (FAILED(hr)) return hr;
  }
  if (pStorage != nullptr) LoadExtraSettingsQuietly(exporter.Get(), pStorage);
  *obj = exporter.Detach();
  return S_OK;
}

HRESULT ImageExportQuery::ConfigureExport(HWND hwndOwner, LONG index, IStorage* pStorage) {
  if (index == -1) return ConfigureAll(hwndOwner, pStorage);
  // Widened and compared unsigned, so every other negative index is refused too.
  const uint64_t wide = static_cast<uint64_t>(static_cast<int64_t>(index));
  // An index of -2 widens to 2^64 - 2, far beyond any record count.
  if (wide >= formats_->records.size()) return E_INVALIDARG;
  return ConfigureOne(hwndOwner, static_cast<size_t>(wide), pStorage);
}

HRESULT ImageExportQuery::ConfigureOne(HWND owner, size_t index, IStorage* storage) {
  const QueryEnvironment& env = CurrentQueryEnvironment();
  comrt::ComPtr<IZUZavezExport> exporter;
  HRESULT hr =
      env.classes->Create(formats_->records[index].clsid, IID_IZUZavezExport, exporter.PutVoid());
  if (FAILED(hr)) return hr;
  comrt::ComPtr<IPersistStream> persist;
  hr = exporter->QueryInterface(IID_IPersistStream, persist.PutVoid());
  if (FAILED(hr)) return hr;

  comrt::ComPtr<IStream> stream;
  if (storage != nullptr) {
    stream = OpenSettingsStream(storage, persist.Get());
    if (stream) {
      hr = persist->Load(stream.Get());
      if (FAILED(hr)) return hr;
    }
    LoadExtraSettingsQuietly(exporter.Get(), storage);
  }
  comrt::ComPtr<ISpecifyPropertyPages> specify;
  hr = exporter->QueryInterface(IID_ISpecifyPropertyPages, specify.PutVoid());
  if (FAILED(hr)) return hr;
  CAUUID pages{0, nullptr};
  hr = specify->GetPages(&pages);
  if (FAILED(hr)) return hr;
  comrt::TaskMem<GUID> pageArray(pages.pElems);

  IUnknown* objects[1] = {specify.Get()};
  hr = env.frame->Show(owner, kCaption, 1, objects, pages.cElems, pageArray.Get());
  if (FAILED(hr)) return hr;

  // The extra settings are written when they changed: unchanged, they are as stored.
  if (storage != nullptr) SaveExtraSettingsQuietly(exporter.Get(), storage, false);
  if (storage != nullptr && persist->IsDirty() == S_OK) {
    stream.Reset();
    comrt::ComPtr<IStream> target = CreateSettingsStream(storage, persist.Get());
    if (!target) return S_OK;
    hr = persist->Save(target.Get(), TRUE);
    if (FAILED(hr)) return hr;
  }
  return S_OK;
}

HRESULT ImageExportQuery::ConfigureAll(HWND owner, IStorage* storage) {
  CLSID* pageIds = nullptr;
  ULONG pageCount = 0;
  IUnknown** objects = nullptr;
  ULONG objectCount = 0;
  HRESULT hr = CollectPages(*formats_, &pageIds, &pageCount, &objects, &objectCount);
  if (FAILED(hr)) return hr;
  comrt::TaskMem<CLSID> pageArray(pageIds);
  comrt::TaskMem<IUnknown*> objectArray(objects);

  std::vector<bool> extraHeld(objectCount, false);
  if (storage != nullptr) {
    // A refused record leaves that exporter as it was: its defaults, for the library's own.
    for (ULONG i = 0; i < objectCount; ++i) {
      LoadSettings(objects[i], storage);
      extraHeld[i] = LoadExtraSettingsQuietly(objects[i], storage);
    }
  }
  hr = CurrentQueryEnvironment().frame->Show(owner, kCaption, objectCount, objects, pageCount,
                                             pageIds);
  // Every exporter that took part is saved, whatever the frame answered; its extra settings
  // where the storage held them or they changed.
  if (storage != nullptr) {
    for (ULONG i = 0; i < objectCount; ++i) {
      SaveSettingsQuietly(objects[i], storage);
      SaveExtraSettingsQuietly(objects[i], storage, extraHeld[i]);
    }
  }
  for (ULONG i = 0; i < objectCount; ++i) objects[i]->Release();
  return hr;
}

}  // namespace vx
