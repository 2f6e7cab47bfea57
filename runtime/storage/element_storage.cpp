/*
 * Serves IStorage calls from a shared StorageCore. The calls that create, open, list, remove or
 * rename elements first check their arguments, then run a private worker inside Guarded, which
 * turns exceptions into result codes. Workers hold the core's mutex around their store calls and
 * let it go before a stream is built. Open streams keep their bytes in bodies obtained from the
 * core, so committing and listing flush those bodies before they turn to the store.
 */
#include "element_storage.h"

#include "memory_stream.h"
#include "runtime/base/text_convert.h"
#include "stat_enumerator.h"
#include "storage_name.h"

namespace comrt {

namespace {
// The sharing modes are values in one field, not separate flags, so the field is masked out and
// compared whole.
constexpr DWORD kShareBits = 0x70;

// Streams of a storage are opened exclusively and cannot be transacted themselves.
HRESULT CheckStreamMode(DWORD mode) {
  // The low two bits hold the access mode: 0 reads, 1 writes, 2 does both, and 3 names no mode.
  if ((mode & 3) == 3) return STG_E_INVALIDFLAG;
  // Leaving the sharing mode out is refused too: STGM_READWRITE alone is 0x2 with a share field of
  // 0, while 0x12 has 0x10 there and passes.
  if ((mode & kShareBits) != STGM_SHARE_EXCLUSIVE) return STG_E_INVALIDFLAG;
  if ((mode & (STGM_TRANSACTED | STGM_DELETEONRELEASE | STGM_CONVERT | STGM_PRIORITY)) != 0) {
    return STG_E_INVALIDFUNCTION;
  }
  return S_OK;
}

bool Writes(DWORD mode) { return (mode & 3) != STGM_READ; }
}  // namespace

ElementStorage::ElementStorage(std::shared_ptr<StorageCore> core, DWORD mode, std::u16string name)
    : core_(std::move(core)), mode_(mode), name_(std::move(name)) {}

// In direct mode the last reference still hands over what open streams hold; a transacted
// storage released without Commit drops its changes with the core.
ElementStorage::~ElementStorage() {
  // A destructor has nobody to report to, so the result of the flush is dropped. Callers that need
  // to know must call Commit first.
  if ((mode_ & STGM_TRANSACTED) == 0) static_cast<void>(core_->FlushOpenStreams());
}

HRESULT ElementStorage::QueryInterface(REFIID riid, void** ppv) {
  return AnswerQuery(riid, ppv, {IID_IStorage});
}

HRESULT ElementStorage::MakeStream(const std::string& name, std::vector<uint8_t> bytes, DWORD mode,
                                   IStream** ppstm) {
  auto body = core_->OpenBody(name, std::move(bytes));
  // A name that does not convert leaves the stream with an empty name instead of failing the call.
  auto wide = Utf8ToUtf16(name);
  *ppstm = new MemoryStream(std::move(body), mode, wide ? *wide : std::u16string());
  return S_OK;
}

HRESULT ElementStorage::CreateStream(LPCOLESTR name, DWORD mode, DWORD reserved1, DWORD reserved2,
                                     IStream** ppstm) {
  if (ppstm == nullptr) return STG_E_INVALIDPOINTER;
  *ppstm = nullptr;
  std::string utf8;
  HRESULT hr = CheckElementName(name, &utf8);
  if (FAILED(hr)) return hr;
  if (reserved1 != 0 || reserved2 != 0) return STG_E_INVALIDPARAMETER;
  hr = CheckStreamMode(mode);
  if (FAILED(hr)) return hr;
  // Creating changes the storage itself, so write access is needed even when the requested stream
  // mode only reads.
  if (!CanWrite()) return STG_E_ACCESSDENIED;
  return Guarded([&] { return Create(utf8, mode, ppstm); });
}

// Puts an empty element in the store at once, then opens a stream on it. The element therefore
// exists before anything is written or flushed.
HRESULT ElementStorage::Create(const std::string& name, DWORD mode, IStream** ppstm) {
  {
    std::lock_guard lock(core_->Mutex());
    std::vector<uint8_t> old;
    // Read serves as the existence test. Success without STGM_CREATE is a name clash,
    // STG_E_FILENOTFOUND is the normal case, and other failures stop the call before it changes
    // the store.
    HRESULT hr = core_->Store().Read(name, &old);
    if (SUCCEEDED(hr) && (mode & STGM_CREATE) == 0) return STG_E_FILEALREADYEXISTS;
    if (FAILED(hr) && hr != STG_E_FILENOTFOUND) return hr;
    // With STGM_CREATE an existing element is replaced by an empty one, so its old bytes are gone
    // from this point.
    hr = core_->Store().Apply({ElementChange{name, std::vector<uint8_t>()}});
    if (FAILED(hr)) return hr;
  }
  return MakeStream(name, {}, mode, ppstm);
}

HRESULT ElementStorage::OpenStream(LPCOLESTR name, void* reserved1, DWORD mode, DWORD reserved2,
                                   IStream** ppstm) {
  if (ppstm == nullptr) return STG_E_INVALIDPOINTER;
  *ppstm = nullptr;
  std::string utf8;
  HRESULT hr = CheckElementName(name, &utf8);
  if (FAILED(hr)) return hr;
  if (reserved1 != nullptr || reserved2 != 0) return STG_E_INVALIDPARAMETER;
  // STGM_CREATE belongs to CreateStream; opening must not replace an element.
  if ((mode & STGM_CREATE) != 0) return STG_E_INVALIDFLAG;
  hr = CheckStreamMode(mode);
  if (FAILED(hr)) return hr;
  // A read-only storage still opens streams for reading; only a writing mode is turned away.
  if (Writes(mode) && !CanWrite()) return STG_E_ACCESSDENIED;
  return Guarded([&] { return Open(utf8, mode, ppstm); });
}

HRESULT ElementStorage::Open(const std::string& name, DWORD mode, IStream** ppstm) {
  std::vector<uint8_t> bytes;
  std::string stored;
  {
    std::lock_guard lock(core_->Mutex());
    const HRESULT hr = core_->Store().Read(name, &bytes, &stored);
    if (FAILED(hr)) return hr;
  }
  // The stream keeps the element's own spelling, which Stat reports and Commit writes back.
  auto wide = Utf8ToUtf16(stored);
  // The stored spelling may be one that this interface cannot express. The caller's name has
  // passed the name check and has just matched the element, so it takes over.
  if (!wide || !IsValidElementName(*wide)) stored = name;
  return MakeStream(stored, std::move(bytes), mode, ppstm);
}

HRESULT ElementStorage::CreateStorage(LPCOLESTR, DWORD, DWORD, DWORD, IStorage** ppstg) {
  if (ppstg != nullptr) *ppstg = nullptr;
  return STG_E_UNIMPLEMENTEDFUNCTION;
}

HRESULT ElementStorage::OpenStorage(LPCOLESTR, IStorage*, DWORD, SNB, DWORD, IStorage** ppstg) {
  if (ppstg != nullptr) *ppstg = nullptr;
  return STG_E_UNIMPLEMENTEDFUNCTION;
}

HRESULT ElementStorage::CopyTo(DWORD, const IID*, SNB, IStorage*) {
  return STG_E_UNIMPLEMENTEDFUNCTION;
}

HRESULT ElementStorage::MoveElementTo(LPCOLESTR, IStorage*, LPCOLESTR, DWORD) {
  return STG_E_UNIMPLEMENTEDFUNCTION;
}

// The flags are ignored. Bytes still held by open streams must reach the store first, or the store
// would commit without them; a failed flush therefore stops the commit.
HRESULT ElementStorage::Commit(DWORD) {
  return Guarded([&] {
    HRESULT hr = core_->FlushOpenStreams();
    if (FAILED(hr)) return hr;
    std::lock_guard lock(core_->Mutex());
    return core_->Store().Commit();
  });
}

HRESULT ElementStorage::Revert() {
  std::lock_guard lock(core_->Mutex());
  return core_->Store().Revert();
}

HRESULT ElementStorage::EnumElements(DWORD reserved1, void* reserved2, DWORD reserved3,
                                     IEnumSTATSTG** ppenum) {
  if (ppenum == nullptr) return STG_E_INVALIDPOINTER;
  *ppenum = nullptr;
  if (reserved1 != 0 || reserved2 != nullptr || reserved3 != 0) return STG_E_INVALIDPARAMETER;
  return Guarded([&] { return Enumerate(ppenum); });
}

HRESULT ElementStorage::Enumerate(IEnumSTATSTG** ppenum) {
  // Open streams count with their current bytes, as they would if every write went through.
  HRESULT hr = core_->FlushOpenStreams();
  if (FAILED(hr)) return hr;
  std::vector<ElementInfo> elements;
  {
    // The list is copied out under the mutex; the names are converted after it is released.
    std::lock_guard lock(core_->Mutex());
    hr = core_->Store().List(&elements);
    if (FAILED(hr)) return hr;
  }
  auto entries = std::make_shared<std::vector<StatEntry>>();
  for (const auto& element : elements) {
    // A file written by someone else may hold names that no caller could open; skip them.
    auto wide = Utf8ToUtf16(element.name);
    // The size is paired with the converted name here, so a skipped element leaves no gap in the
    // entries.
    if (wide && IsValidElementName(*wide)) entries->push_back({std::move(*wide), element.size});
  }
  *ppenum = new StatEnumerator(std::move(entries));
  return S_OK;
}

HRESULT ElementStorage::DestroyElement(LPCOLESTR name) {
  std::string utf8;
  const HRESULT hr = CheckElementName(name, &utf8);
  if (FAILED(hr)) return hr;
  if (!CanWrite()) return STG_E_ACCESSDENIED;
  return Guarded([&] { return Destroy(utf8); });
}

HRESULT ElementStorage::Destroy(const std::string& name) {
  std::lock_guard lock(core_->Mutex());
  std::vector<uint8_t> bytes;
  // The bytes are not used. Reading first makes a missing element answer STG_E_FILENOTFOUND, since
  // a store may accept the removal of an absent name, as the memory store does.
  const HRESULT hr = core_->Store().Read(name, &bytes);
  if (FAILED(hr)) return hr;
  return core_->Store().Apply({ElementChange{name, std::nullopt}});
}

HRESULT ElementStorage::RenameElement(LPCOLESTR oldName, LPCOLESTR newName) {
  std::string from;
  std::string to;
  HRESULT hr = CheckElementName(oldName, &from);
  if (FAILED(hr)) return hr;
  hr = CheckElementName(newName, &to);
  if (FAILED(hr)) return hr;
  if (!CanWrite()) return STG_E_ACCESSDENIED;
  return Guarded([&] { return Rename(from, to); });
}

// Moves the bytes by writing them under the new name and removing the old one. The mutex is held
// from the first read to the last change, so the check for a clash still holds when the change is
// applied.
HRESULT ElementStorage::Rename(const std::string& oldName, const std::string& newName) {
  std::lock_guard lock(core_->Mutex());
  std::vector<uint8_t> bytes;
  HRESULT hr = core_->Store().Read(oldName, &bytes);
  if (FAILED(hr)) return hr;
  // A change of letter case only keeps one element under its new spelling.
  if (FoldName(oldName) == FoldName(newName)) {
    // Renaming "Data" to "DATA" must not add a removal of the old name: both fold to the same key,
    // so the removal would erase what was just written.
    return core_->Store().Apply({ElementChange{newName, std::move(bytes)}});
  }
  std::vector<uint8_t> existing;
  hr = core_->Store().Read(newName, &existing);
  if (SUCCEEDED(hr)) return STG_E_FILEALREADYEXISTS;
  // Only a definite "not found" clears the way; after another error it is unknown whether the
  // target exists.
  if (hr != STG_E_FILENOTFOUND) return hr;
  // Both changes go in one Apply, which takes all or none, so a failure cannot leave the element
  // under both names or neither.
  return core_->Store().Apply(
      {ElementChange{newName, std::move(bytes)}, ElementChange{oldName, std::nullopt}});
}

HRESULT ElementStorage::SetElementTimes(LPCOLESTR, const FILETIME*, const FILETIME*,
                                        const FILETIME*) {
  return STG_E_UNIMPLEMENTEDFUNCTION;
}

HRESULT ElementStorage::SetClass(REFCLSID) { return STG_E_UNIMPLEMENTEDFUNCTION; }

HRESULT ElementStorage::SetStateBits(DWORD, DWORD) { return STG_E_UNIMPLEMENTEDFUNCTION; }

HRESULT ElementStorage::Stat(STATSTG* stat, DWORD flags) {
  STATSTG out{};
  const HRESULT hr = StartStat(stat, flags, name_, &out);
  if (FAILED(hr)) return hr;
  out.type = STGTY_STORAGE;
  // The mode is reported as it was given to the constructor, not just its access bits.
  out.grfMode = mode_;
  *stat = out;
  return S_OK;
}

}  // namespace comrt
