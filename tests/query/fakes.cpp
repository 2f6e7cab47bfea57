/*
 * Keeps a registry tree, category lists, class factories, a property frame and named streams in
 * plain containers, and answers the query code's calls from them. A test fills the containers
 * first; a query then enumerates a category, opens and reads keys, creates objects through the
 * factories, shows the frame and loads or saves streams. Key handles are the addresses of tree
 * nodes, and streams share their bytes with the storage, so a test can look at the results
 * directly. Environment connects the first four fakes to the query code, while a storage is passed
 * to each call by the test.
 */
#include "tests/query/fakes.h"

#include <algorithm>
#include <atomic>
#include <cstring>

#include "comrt/alloc.h"
#include "tests/support/stream_stub.h"

namespace fakes {

namespace {

// Folds ASCII letters only. Key parts and value names both pass through here, which makes registry
// lookups ignore case.
std::u16string Lower(std::u16string s) {
  for (auto& c : s) {
    if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c + 32);
  }
  return s;
}

// Empty parts are dropped, so a leading or doubled backslash changes nothing and an empty path
// gives no parts, which means the starting key itself.
std::vector<std::u16string> SplitPath(const std::u16string& path) {
  std::vector<std::u16string> parts;
  std::u16string part;
  for (char16_t c : path) {
    if (c == u'\\') {
      if (!part.empty()) parts.push_back(part);
      part.clear();
    } else {
      part += c;
    }
  }
  if (!part.empty()) parts.push_back(part);
  return parts;
}

// A handle is either the predefined root or a Key address that OpenKey gave out. It stays good
// only while that Key is in the tree.
Key* AsKey(HKEY key, Key& root) {
  return key == HKEY_CLASSES_ROOT ? &root : reinterpret_cast<Key*>(key);
}

// The extra zeroed character is the terminator, counted in the size as the registry does for
// strings: "X" gives 4 bytes.
std::vector<BYTE> StringBytes(const std::u16string& text) {
  std::vector<BYTE> bytes((text.size() + 1) * 2, 0);
  std::memcpy(bytes.data(), text.data(), text.size() * 2);
  return bytes;
}

// Walks its own copy of a class list. The reference count starts at one, and that reference
// belongs to whoever receives the enumerator.
class GuidEnumerator final : public IEnumGUID {
 public:
  explicit GuidEnumerator(std::vector<CLSID> items) : items_(std::move(items)) {}
  HRESULT QueryInterface(REFIID, void**) override { return E_NOINTERFACE; }
  ULONG AddRef() override { return ++count_; }
  ULONG Release() override {
    const ULONG n = --count_;
    if (n == 0) delete this;
    return n;
  }
  HRESULT Next(ULONG celt, GUID* out, ULONG* fetched) override {
    ULONG n = 0;
    while (n < celt && pos_ < items_.size()) out[n++] = items_[pos_++];
    if (fetched != nullptr) *fetched = n;
    // S_FALSE marks a short batch. With four items and batches of three, the calls give three with
    // S_OK, one with S_FALSE, then none with S_FALSE.
    return n == celt ? S_OK : S_FALSE;
  }
  HRESULT Skip(ULONG) override { return E_NOTIMPL; }
  HRESULT Reset() override {
    pos_ = 0;
    return S_OK;
  }
  HRESULT Clone(IEnumGUID**) override { return E_NOTIMPL; }

 private:
  std::vector<CLSID> items_;
  size_t pos_ = 0;
  std::atomic<ULONG> count_{1};
};

// A stream position over bytes that the storage also holds. Data written here stays in the storage
// after the stream is released, and every new stream starts at position zero.
class ByteStream final : public vxtest::StreamStub {
 public:
  explicit ByteStream(std::shared_ptr<std::vector<uint8_t>> bytes) : bytes_(std::move(bytes)) {}
  HRESULT QueryInterface(REFIID, void**) override { return E_NOINTERFACE; }
  ULONG AddRef() override { return ++count_; }
  ULONG Release() override {
    const ULONG n = --count_;
    if (n == 0) delete this;
    return n;
  }
  HRESULT Read(void* pv, ULONG cb, ULONG* read) override {
    // Clamped to what is left, so a read at the end copies nothing and reports S_FALSE.
    const ULONG n = static_cast<ULONG>(std::min<size_t>(cb, bytes_->size() - pos_));
    std::memcpy(pv, bytes_->data() + pos_, n);
    pos_ += n;
    if (read != nullptr) *read = n;
    return n == cb ? S_OK : S_FALSE;
  }
  HRESULT Write(const void* pv, ULONG cb, ULONG* written) override {
    // Grows only when the write passes the end. A shorter write over longer data leaves the old
    // tail in place.
    if (bytes_->size() < pos_ + cb) bytes_->resize(pos_ + cb);
    std::memcpy(bytes_->data() + pos_, pv, cb);
    pos_ += cb;
    if (written != nullptr) *written = cb;
    return S_OK;
  }

 private:
  std::shared_ptr<std::vector<uint8_t>> bytes_;
  size_t pos_ = 0;
  std::atomic<ULONG> count_{1};
};

}  // namespace

// Makes each missing key along the path and returns the last one; keys already there are kept with
// their values.
Key& Registry::Create(const std::u16string& path) {
  Key* key = &root;
  for (const auto& part : SplitPath(path)) {
    auto& child = key->children[Lower(part)];
    if (!child) child = std::make_unique<Key>();
    key = child.get();
  }
  return *key;
}

void Registry::SetRaw(const std::u16string& path, const std::u16string& name, DWORD type,
                      std::vector<BYTE> data) {
  // Appends without replacing. If a name is set twice, QueryValue finds the first value while
  // EnumValue returns both.
  Create(path).values.push_back({name, type, std::move(data)});
}

void Registry::SetString(const std::u16string& path, const std::u16string& name,
                         const std::u16string& text, DWORD type) {
  SetRaw(path, name, type, StringBytes(text));
}

void Registry::AddFormat(const CLSID& clsid, const std::u16string& filter,
                         const std::vector<std::u16string>& extensions) {
  OLECHAR text[40];
  StringFromGUID2(clsid, text, 40);
  const std::u16string base = u"CLSID\\" + std::u16string(text);
  SetString(base + u"\\Filter", u"", filter);
  for (size_t i = 0; i < extensions.size(); ++i) {
    // The first extension is the key's unnamed value and later ones are ext1, ext2 and so on, so
    // bmp and dib become "" and "ext1". The single digit limits the list to ten extensions.
    SetString(base + u"\\Extension", i == 0 ? u"" : u"ext" + std::u16string(1, u'0' + i),
              extensions[i]);
  }
}

LONG Registry::OpenKey(HKEY parent, LPCWSTR subKey, REGSAM, HKEY* result) {
  // Counted before the lookup, so failed opens are included.
  ++opens;
  Key* key = AsKey(parent, root);
  for (const auto& part : SplitPath(subKey)) {
    auto it = key->children.find(Lower(part));
    if (it == key->children.end()) return ERROR_FILE_NOT_FOUND;
    key = it->second.get();
  }
  *result = reinterpret_cast<HKEY>(key);
  return ERROR_SUCCESS;
}

// A null or empty name reads the unnamed value. With null data only the type and size are
// reported; with too small a buffer the needed size is stored and nothing is copied.
LONG Registry::QueryValue(HKEY hkey, LPCWSTR valueName, DWORD* type, BYTE* data, DWORD* cbData) {
  Key* key = AsKey(hkey, root);
  const std::u16string name = valueName == nullptr ? u"" : Lower(valueName);
  for (const Value& v : key->values) {
    if (Lower(v.name) != name) continue;
    if (type != nullptr) *type = v.type;
    const DWORD size = static_cast<DWORD>(v.data.size());
    if (data != nullptr && *cbData < size) {
      *cbData = size;
      return ERROR_MORE_DATA;
    }
    if (data != nullptr) std::memcpy(data, v.data.data(), size);
    *cbData = size;
    return ERROR_SUCCESS;
  }
  return ERROR_FILE_NOT_FOUND;
}

// Values come in the order they were added, which fixes the order of extensions in the filter
// string. The name size includes the terminator on the way in and leaves it out on the way out.
LONG Registry::EnumValue(HKEY hkey, DWORD index, LPWSTR valueName, DWORD* cchValueName, DWORD* type,
                         BYTE* data, DWORD* cbData) {
  Key* key = AsKey(hkey, root);
  if (index >= key->values.size()) return ERROR_NO_MORE_ITEMS;
  const Value& v = key->values[index];
  // The sizes are left as they were here, unlike in QueryValue.
  if (v.name.size() + 1 > *cchValueName || v.data.size() > *cbData) return ERROR_MORE_DATA;
  std::memcpy(valueName, v.name.c_str(), (v.name.size() + 1) * 2);
  *cchValueName = static_cast<DWORD>(v.name.size());
  std::memcpy(data, v.data.data(), v.data.size());
  *cbData = static_cast<DWORD>(v.data.size());
  *type = v.type;
  return ERROR_SUCCESS;
}

// Handles own nothing, since the tree keeps the keys.
LONG Registry::CloseKey(HKEY) { return ERROR_SUCCESS; }

void Categories::Add(const CATID& category, const CLSID& clsid) {
  const auto* b = reinterpret_cast<const uint8_t*>(&category);
  // The identifier's 16 raw bytes serve as the map key, because vectors of bytes already have an
  // ordering.
  members[std::vector<uint8_t>(b, b + 16)].push_back(clsid);
}

// A category nobody added to gives an empty enumerator and S_OK, not an error.
HRESULT Categories::EnumClassesOfCategory(REFCATID category, IEnumGUID** classes) {
  if (fail) return E_FAIL;
  const auto* b = reinterpret_cast<const uint8_t*>(&category);
  *classes = new GuidEnumerator(members[std::vector<uint8_t>(b, b + 16)]);
  return S_OK;
}

HRESULT Classes::Create(REFCLSID clsid, REFIID riid, void** ppv) {
  *ppv = nullptr;
  for (auto& [id, factory] : factories) {
    if (id == clsid) {
      // Counts every request for a known class, even if its factory then fails.
      ++creations;
      return factory(riid, ppv);
    }
  }
  return REGDB_E_CLASSNOTREG;
}

HRESULT Frame::Show(HWND, LPCOLESTR text, ULONG objectCount, IUnknown** objects, ULONG pageCount,
                    CLSID* pages) {
  ++shown;
  caption = text;
  // Without a handler the frame succeeds and leaves all objects unchanged.
  return onShow ? onShow(objectCount, objects, pageCount, pages) : S_OK;
}

HRESULT Storage::CreateStream(LPCOLESTR name, DWORD mode, DWORD, DWORD, IStream** ppstm) {
  createModes.push_back(mode);
  auto bytes = std::make_shared<std::vector<uint8_t>>();
  // An existing stream of this name is replaced by an empty one. Streams opened earlier keep the
  // old bytes alive through their own pointer.
  streams[name] = bytes;
  *ppstm = new ByteStream(bytes);
  return S_OK;
}

HRESULT Storage::OpenStream(LPCOLESTR name, void*, DWORD mode, DWORD, IStream** ppstm) {
  // Recorded before the lookup, so a try for a missing stream counts too.
  openModes.push_back(mode);
  auto it = streams.find(name);
  if (it == streams.end()) return STG_E_FILENOTFOUND;
  *ppstm = new ByteStream(it->second);
  return S_OK;
}

Environment::Environment() {
  const vx::QueryEnvironment env{&registry, &categories, &classes, &frame};
  vx::SetQueryEnvironmentForTesting(&env);
}

// This body runs before the members are destroyed, so the query code lets go of the fakes while
// they still exist.
Environment::~Environment() { vx::SetQueryEnvironmentForTesting(nullptr); }

}  // namespace fakes
