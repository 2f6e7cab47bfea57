/*
 * Reads the formats registered under a component category into records, then answers two questions
 * from them: the filter string for a file dialog and the class that handles a file name.
 * BuildFormatList enumerates the category and has ReadFormatRecord fill one record per class; a
 * key or display name that cannot be read throws and stops the build. BuildFilterString and
 * CreateByExtension work on the finished list and report through HRESULTs. Record order matters to
 * both: it sets the order of the filter entries and decides which class wins a shared extension.
 */
#include "query/format_list.h"

#include <cstring>

#include "comrt/alloc.h"
#include "comrt/com_ptr.h"
#include "core/errors.h"

namespace vx {

namespace {

constexpr DWORD kFilterBytes = 258;    // 128 characters and the terminator
constexpr DWORD kExtensionBytes = 18;  // 8 characters and the terminator
constexpr DWORD kValueNameChars = 256;

// Closes a key on every path; a close that the caller checks goes through Close().
class KeyHolder {
 public:
  explicit KeyHolder(RegistryApi& registry) : registry_(registry) {}
  KeyHolder(const KeyHolder&) = delete;
  KeyHolder& operator=(const KeyHolder&) = delete;
  ~KeyHolder() {
    if (key_ != nullptr) registry_.CloseKey(key_);
  }
  HKEY* Put() { return &key_; }
  HKEY Get() const { return key_; }
  void Close() {
    // The member is cleared before the close is tried, so when a failed close throws, the
    // destructor finds null and does not close the key a second time.
    HKEY key = key_;
    key_ = nullptr;
    if (registry_.CloseKey(key) != ERROR_SUCCESS) throw ERR_REGISTRY_KEY;
  }

 private:
  RegistryApi& registry_;
  HKEY key_ = nullptr;
};

void OpenForReading(RegistryApi& registry, HKEY parent, LPCWSTR subKey, KeyHolder& key) {
  if (registry.OpenKey(parent, subKey, KEY_READ, key.Put()) != ERROR_SUCCESS)
    throw ERR_REGISTRY_KEY;
}

// Text of a string value's bytes (an even count), up to its first zero unit.
std::u16string StringData(const BYTE* data, DWORD byteCount) {
  std::u16string text(byteCount / 2, u'\0');
  std::memcpy(text.data(), data, byteCount);
  // The 10 bytes of "jpeg" with its terminator give 5 units, cut at index 4; 8 bytes without the
  // terminator give 4 units and no cut.
  const size_t end = text.find(u'\0');
  if (end != std::u16string::npos) text.resize(end);
  return text;
}

std::u16string ReadFilterName(RegistryApi& registry, HKEY filterKey) {
  alignas(char16_t) BYTE data[kFilterBytes] = {};
  DWORD type = 0;
  DWORD size = kFilterBytes;
  if (registry.QueryValue(filterKey, nullptr, &type, data, &size) != ERROR_SUCCESS)
    throw ERR_REGISTRY_VALUE;
  if (type != REG_SZ && type != REG_EXPAND_SZ) throw ERR_REGISTRY_VALUE;
  // The size is checked before it serves as an index: once it is even, within the buffer and not
  // zero, it is at least 2, so data[size - 2] exists.
  if (size > kFilterBytes || size % 2 != 0) throw ERR_REGISTRY_VALUE;
  if (size == 0) return {};
  if (data[size - 1] != 0 || data[size - 2] != 0) throw ERR_REGISTRY_VALUE;
  return StringData(data, size);
}

// The loop stops at the first failing EnumValue, whether the values have run out or one does not
// fit, and the extensions gathered so far stay in out. A value of a type other than REG_SZ throws
// instead.
void ReadExtensions(RegistryApi& registry, HKEY extensionKey, std::vector<std::u16string>& out) {
  for (DWORD index = 0;; ++index) {
    OLECHAR name[kValueNameChars] = {};
    DWORD nameChars = kValueNameChars;
    alignas(char16_t) BYTE data[kExtensionBytes] = {};
    DWORD size = kExtensionBytes;
    DWORD type = 0;
    if (registry.EnumValue(extensionKey, index, name, &nameChars, &type, data, &size) !=
        ERROR_SUCCESS)
      return;
    if (type != REG_SZ) throw ERR_INTERNAL;
    // Data that fills the buffer without its terminator, or is not made of whole characters,
    // ends the list like a value too long for the buffer.
    if (size > kExtensionBytes || size % 2 != 0) return;
    if (size == kExtensionBytes && (data[size - 1] != 0 || data[size - 2] != 0)) return;
    out.push_back(StringData(data, size));
  }
}

bool EqualIgnoringAsciiCase(const std::u16string& a, const std::u16string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    auto lower = [](char16_t c) {
      return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c + 32) : c;
    };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

}  // namespace

void ReadFormatRecord(FormatRecord& record, REFCLSID clsid, RegistryApi& registry) {
  OLECHAR path[128] = u"CLSID\\";
  // The prefix fills units 0 to 5, leaving 122 of the 128 for the braced identifier, whose 38
  // characters and terminator need 39.
  if (StringFromGUID2(clsid, path + 6, 122) == 0) throw ERR_INTERNAL;

  KeyHolder classKey(registry);
  OpenForReading(registry, HKEY_CLASSES_ROOT, path, classKey);
  KeyHolder filterKey(registry);
  OpenForReading(registry, classKey.Get(), u"Filter", filterKey);
  record.filterName = ReadFilterName(registry, filterKey.Get());

  KeyHolder extensionKey(registry);
  OpenForReading(registry, classKey.Get(), u"Extension", extensionKey);
  filterKey.Close();
  ReadExtensions(registry, extensionKey.Get(), record.extensions);
  record.clsid = clsid;
}

void BuildFormatList(FormatList& list, CategoryApi& categories, RegistryApi& registry) {
  comrt::ComPtr<IEnumGUID> classes;
  if (FAILED(categories.EnumClassesOfCategory(list.categoryId, classes.Put())) || !classes) {
    throw ERR_INTERNAL;
  }
  for (;;) {
    CLSID clsid = GUID_NULL;
    const HRESULT hr = classes->Next(1, &clsid, nullptr);
    if (hr == S_FALSE) break;
    if (hr != S_OK) throw ERR_INTERNAL;
    // The record joins the list before it is filled, so a throw from ReadFormatRecord leaves an
    // unfinished last record behind. The caller has to drop the list then, as
    // SharedFormatList::Acquire does.
    list.records.emplace_back();
    ReadFormatRecord(list.records.back(), clsid, registry);
  }
}

void AppendPatternList(const FormatRecord& record, std::u16string& text) {
  for (size_t i = 0; i < record.extensions.size(); ++i) {
    if (i > 0) text += u';';
    text += u"*.";
    text += record.extensions[i];
  }
}

HRESULT BuildFilterString(const FormatList& list, bool withAll, BSTR* result) {
  if (result == nullptr) return E_POINTER;
  if (list.records.empty()) return E_NOTIMPL;
  std::u16string text;
  // One entry: display text with its patterns, then the patterns, each closed by '|'.
  auto entry = [&text](const std::u16string& name, const std::u16string& patterns) {
    text.append(name).append(u" (").append(patterns).append(u")|").append(patterns).append(u"|");
  };
  try {
    if (withAll) {
      std::u16string all;
      for (const FormatRecord& record : list.records) {
        AppendPatternList(record, all);
        // The separator follows the last record too: png and jpg in two records give
        // "*.png;*.jpg;".
        all += u';';
      }
      entry(u"Image files", all);
    }
    for (const FormatRecord& record : list.records) {
      std::u16string patterns;
      AppendPatternList(record, patterns);
      // A record named "PNG" with the extension png adds "PNG (*.png)|*.png|".
      entry(record.filterName, patterns);
    }
  } catch (...) {
    return E_OUTOFMEMORY;
  }
  *result = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
  return *result == nullptr ? E_OUTOFMEMORY : S_OK;
}

HRESULT CreateByExtension(const FormatList& list, const OLECHAR* fileName, REFIID iid,
                          void** ppObject, ClassApi& classes) {
  if (fileName == nullptr) return E_POINTER;
  std::u16string name(fileName);
  const size_t dot = name.rfind(u'.');
  if (dot == std::u16string::npos) return E_INVALIDARG;
  // "a.tar.PNG" yields "PNG", which matches a listed "png"; a name ending in a dot yields an empty
  // extension.
  const std::u16string extension = name.substr(dot + 1);
  for (const FormatRecord& record : list.records) {
    for (const std::u16string& candidate : record.extensions) {
      if (EqualIgnoringAsciiCase(candidate, extension))
        return classes.Create(record.clsid, iid, ppObject);
    }
  }
  return E_NOTIMPL;
}

}  // namespace vx
