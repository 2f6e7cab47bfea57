/*
 * Keeps component categories in the registry and answers questions about them through two
 * interfaces of one object. Categories are keys under a common root with a description value per
 * locale; a class lists what it implements and what it requires as GUID-named subkeys below its
 * own CLSID key. Registering and unregistering change those keys directly and stop at the first
 * failure. Enumerations and class tests run inside Guarded, which holds a registry snapshot while
 * the helpers read, and an enumerator is made only after its whole result has been gathered.
 */
#include "runtime/com/component_categories_manager.h"

#include <algorithm>
#include <memory>
#include <new>
#include <optional>

#include "comrt/alloc.h"
#include "comrt/registry.h"
#include "runtime/com/com_text.h"
#include "runtime/com/reg_key.h"
#include "runtime/com/snapshot_enumerator.h"

namespace comrt::com {
namespace {

// A count that means "do not filter". It must be tested before a count is used as a length,
// because the list pointer beside it may then be null.
constexpr ULONG kAnyCategory = static_cast<ULONG>(-1);
// The size of szDescription, including the terminating zero.
constexpr size_t kDescriptionChars = 128;
const std::u16string kCategoriesKey = u"Component Categories";
const std::u16string kImplementedKey = u"Implemented Categories";
const std::u16string kRequiredKey = u"Required Categories";

std::u16string ClassKey(REFCLSID clsid) { return u"CLSID\\" + GuidText(clsid); }

// Wraps a registry error as a failing HRESULT: ERROR_ACCESS_DENIED, 5, becomes 0x80070005.
HRESULT FromRegistry(LONG rc) { return rc == ERROR_SUCCESS ? S_OK : HRESULT_FROM_WIN32(rc); }

// The identifiers named by the subkeys of path, in key order; malformed names are skipped.
// The GUID-named subkeys of path; a missing key has none, any other failure throws.
std::vector<GUID> GuidSubkeys(const std::u16string& path) {
  std::vector<GUID> guids;
  RegKey key;
  const LONG rc = key.Open(HKEY_CLASSES_ROOT, path);
  if (rc == ERROR_FILE_NOT_FOUND) return guids;
  // The return value is the list itself, so a failure travels as an exception. Callers must run
  // inside Guarded, which turns it into a result code; an empty list would look like a class
  // without categories.
  if (rc != ERROR_SUCCESS) throw RegistryReadError{rc};
  for (const std::u16string& name : key.SubkeyNames()) {
    if (const std::optional<GUID> guid = ParseGuid(name)) guids.push_back(*guid);
  }
  return guids;
}

// Runs a reading method on one state of the registry, turning a failed registry read into its
// result code.
template <class Body>
HRESULT Guarded(Body&& body) {
  try {
    const comrt::RegistrySnapshot snapshot;
    // The body finishes before the snapshot is released, so all its reads see the same state.
    return body();
  } catch (const RegistryReadError& e) {
    return FromRegistry(e.code);
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
}

HRESULT RegisterClassCategories(REFCLSID clsid, const std::u16string& kind, ULONG count,
                                const CATID* catids) {
  if (count > 0 && catids == nullptr) return E_POINTER;
  // There is no rollback: when one key fails, the categories before it stay registered.
  for (ULONG i = 0; i < count; ++i) {
    RegKey key;
    const LONG rc =
        key.Create(HKEY_CLASSES_ROOT, ClassKey(clsid) + u"\\" + kind + u"\\" + GuidText(catids[i]));
    if (rc != ERROR_SUCCESS) return FromRegistry(rc);
  }
  return S_OK;
}

// Removes the class's category keys, then the list key once nothing is left in it.
HRESULT UnregisterClassCategories(REFCLSID clsid, const std::u16string& kind, ULONG count,
                                  const CATID* catids) {
  if (count > 0 && catids == nullptr) return E_POINTER;
  const std::u16string listPath = ClassKey(clsid) + u"\\" + kind;
  for (ULONG i = 0; i < count; ++i) {
    const LONG rc =
        RegDeleteTreeW(HKEY_CLASSES_ROOT, (listPath + u"\\" + GuidText(catids[i])).c_str());
    // A category that was not registered counts as removed, so unregistering twice succeeds.
    if (rc != ERROR_SUCCESS && rc != ERROR_FILE_NOT_FOUND) return FromRegistry(rc);
  }
  RegKey list;
  // Reached with a count of 0 as well, so an empty list key is cleaned up even then. A list that
  // cannot be opened leaves nothing to tidy, and the call still succeeds.
  if (list.Open(HKEY_CLASSES_ROOT, listPath) != ERROR_SUCCESS) return S_OK;
  DWORD subKeys = 0;
  DWORD values = 0;
  // Values count too: a list key that holds a value is kept even without subkeys.
  if (RegQueryInfoKeyW(list.Get(), nullptr, nullptr, nullptr, &subKeys, nullptr, nullptr, &values,
                       nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS &&
      subKeys == 0 && values == 0) {
    // Lets go of the open key before it is deleted by its path.
    list.Reset();
    const LONG rc = RegDeleteKeyW(HKEY_CLASSES_ROOT, listPath.c_str());
    // Someone else may have deleted the key since it was opened; the outcome is the same.
    if (rc != ERROR_SUCCESS && rc != ERROR_FILE_NOT_FOUND) return FromRegistry(rc);
  }
  return S_OK;
}

bool Contains(const CATID* list, ULONG count, REFGUID id) {
  return std::find(list, list + count, id) != list + count;
}

// Implemented: any one of the given categories (or any class when the count is -1).
// Required: every category the class requires must be among the given ones.
bool ClassMatches(REFCLSID clsid, ULONG cImplemented, const CATID* implemented, ULONG cRequired,
                  const CATID* required) {
  if (cImplemented != kAnyCategory) {
    const std::vector<GUID> own = GuidSubkeys(ClassKey(clsid) + u"\\" + kImplementedKey);
    // A class that implements categories 1 and 2 passes for the list {2, 3}. A class without an
    // implemented list fails here, and a count of 0 matches no class.
    const bool any = std::any_of(own.begin(), own.end(), [&](const GUID& id) {
      return Contains(implemented, cImplemented, id);
    });
    if (!any) return false;
  }
  if (cRequired != kAnyCategory) {
    const std::vector<GUID> needs = GuidSubkeys(ClassKey(clsid) + u"\\" + kRequiredKey);
    // A class that requires categories 1 and 2 fails against {1}. One that requires nothing
    // passes, even when the given count is 0.
    for (const GUID& id : needs) {
      if (!Contains(required, cRequired, id)) return false;
    }
  }
  return true;
}

// A null list is accepted only with a count of 0 or -1, the cases in which ClassMatches reads no
// element of it.
bool ValidLists(ULONG cImplemented, const CATID* implemented, ULONG cRequired,
                const CATID* required) {
  return (cImplemented == kAnyCategory || cImplemented == 0 || implemented != nullptr) &&
         (cRequired == kAnyCategory || cRequired == 0 || required != nullptr);
}

// The description for lcid, else the first description kept under any locale.
std::optional<std::pair<LCID, std::u16string>> FindDescription(const RegKey& key, LCID lcid) {
  if (auto text = key.ReadString(LocaleName(lcid).c_str())) return std::make_pair(lcid, *text);
  WCHAR name[16];
  for (DWORD index = 0;; ++index) {
    // Set again on each round because RegEnumValueW replaces it with the length of the name it
    // found.
    DWORD length = 16;
    const LONG rc =
        RegEnumValueW(key.Get(), index, name, &length, nullptr, nullptr, nullptr, nullptr);
    // A name that does not fit cannot be a locale, which has at most 8 hexadecimal digits.
    if (rc == ERROR_MORE_DATA) continue;
    if (rc != ERROR_SUCCESS) return std::nullopt;
    // The key's default value has an empty name and belongs to no locale.
    if (length == 0) continue;
    if (auto text = key.ReadString(name)) {
      // All zeros at first and at most 15 characters are copied, so the text stays terminated for
      // strtoul.
      char narrow[16] = {};
      for (DWORD i = 0; i < length; ++i) narrow[i] = static_cast<char>(name[i] & 0x7F);
      char* end = nullptr;
      const unsigned long parsed = std::strtoul(narrow, &end, 16);
      // The name "409" gives locale 0x409. If the name is not wholly hexadecimal, the description
      // is still used and reported under the requested locale.
      return std::make_pair(end != narrow && *end == 0 ? static_cast<LCID>(parsed) : lcid, *text);
    }
  }
}

// Hands out managers; it has no state of its own, so one instance serves all callers.
class ManagerClassObject final : public IClassFactory {
 public:
  HRESULT QueryInterface(REFIID riid, void** ppv) override {
    if (ppv == nullptr) return E_POINTER;
    if (riid == IID_IUnknown || riid == IID_IClassFactory) {
      *ppv = static_cast<IClassFactory*>(this);
      return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  // Static for the life of the process: references are not counted.
  ULONG AddRef() override { return 2; }
  // Fixed and never 0, so a caller that looks at the result does not take the object for
  // destroyed.
  ULONG Release() override { return 1; }
  HRESULT CreateInstance(IUnknown* outer, REFIID riid, void** ppv) override {
    return ComponentCategoriesManager::Create(outer, riid, ppv);
  }
  // Nothing to lock: the class object is never unloaded or deleted by its reference count.
  HRESULT LockServer(BOOL) override { return S_OK; }
};

}  // namespace

HRESULT GetCategoriesManagerClassObject(REFIID riid, void** ppv) {
  // Built on the first call; C++ makes that initialization happen once even when threads arrive
  // together.
  static ManagerClassObject classObject;
  return classObject.QueryInterface(riid, ppv);
}

HRESULT ComponentCategoriesManager::Create(IUnknown* outer, REFIID riid, void** ppv) {
  if (ppv == nullptr) return E_POINTER;
  *ppv = nullptr;
  // QueryInterface answers for this object alone and never forwards to an outer one, so
  // aggregation is refused.
  if (outer != nullptr) return CLASS_E_NOAGGREGATION;
  auto* manager = new (std::nothrow) ComponentCategoriesManager();
  if (manager == nullptr) return E_OUTOFMEMORY;
  const HRESULT hr = manager->QueryInterface(riid, ppv);
  // Gives up the creator's reference. After a successful query the caller's reference keeps the
  // manager alive; after a failed one this deletes it.
  manager->Release();
  return hr;
}

HRESULT ComponentCategoriesManager::QueryInterface(REFIID riid, void** ppv) {
  if (ppv == nullptr) return E_POINTER;
  // Both interfaces derive from IUnknown. It is always answered through ICatRegister, because COM
  // callers compare IUnknown pointers to tell whether two interfaces belong to one object.
  if (riid == IID_IUnknown || riid == IID_ICatRegister) {
    *ppv = static_cast<ICatRegister*>(this);
  } else if (riid == IID_ICatInformation) {
    *ppv = static_cast<ICatInformation*>(this);
  } else {
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  AddRef();
  return S_OK;
}

ULONG ComponentCategoriesManager::AddRef() { return ++refs_; }

ULONG ComponentCategoriesManager::Release() {
  // Kept in a local because refs_ is gone once the object has been deleted.
  const ULONG left = --refs_;
  if (left == 0) delete this;
  return left;
}

HRESULT ComponentCategoriesManager::RegisterCategories(ULONG count, CATEGORYINFO info[]) {
  if (count > 0 && info == nullptr) return E_POINTER;
  for (ULONG i = 0; i < count; ++i) {
    RegKey key;
    LONG rc = key.Create(HKEY_CLASSES_ROOT, kCategoriesKey + u"\\" + GuidText(info[i].catid));
    if (rc != ERROR_SUCCESS) return FromRegistry(rc);
    // The description field may lack its terminator: it holds at most 127 characters.
    const OLECHAR* text = info[i].szDescription;
    // The search ends at index 127: when no zero comes earlier, the first 127 characters are taken
    // and the last one is ignored.
    const size_t length = std::find(text, text + kDescriptionChars - 1, u'\0') - text;
    const std::u16string description(text, length);
    // The value is named after the locale, so a category can hold one description for each, and
    // registering again replaces only that locale's. The size is in bytes with the zero: three
    // characters take 8.
    rc = RegSetValueExW(key.Get(), LocaleName(info[i].lcid).c_str(), 0, REG_SZ,
                        reinterpret_cast<const BYTE*>(description.c_str()),
                        static_cast<DWORD>((length + 1) * sizeof(OLECHAR)));
    if (rc != ERROR_SUCCESS) return FromRegistry(rc);
  }
  return S_OK;
}

HRESULT ComponentCategoriesManager::UnRegisterCategories(ULONG count, CATID catids[]) {
  if (count > 0 && catids == nullptr) return E_POINTER;
  for (ULONG i = 0; i < count; ++i) {
    // Removes the category with its descriptions. Classes that list it are not touched, and their
    // entries stay.
    const LONG rc =
        RegDeleteTreeW(HKEY_CLASSES_ROOT, (kCategoriesKey + u"\\" + GuidText(catids[i])).c_str());
    if (rc != ERROR_SUCCESS && rc != ERROR_FILE_NOT_FOUND) return FromRegistry(rc);
  }
  return S_OK;
}

HRESULT ComponentCategoriesManager::RegisterClassImplCategories(REFCLSID clsid, ULONG count,
                                                                CATID catids[]) {
  return RegisterClassCategories(clsid, kImplementedKey, count, catids);
}

HRESULT ComponentCategoriesManager::UnRegisterClassImplCategories(REFCLSID clsid, ULONG count,
                                                                  CATID catids[]) {
  return UnregisterClassCategories(clsid, kImplementedKey, count, catids);
}

HRESULT ComponentCategoriesManager::RegisterClassReqCategories(REFCLSID clsid, ULONG count,
                                                               CATID catids[]) {
  return RegisterClassCategories(clsid, kRequiredKey, count, catids);
}

HRESULT ComponentCategoriesManager::UnRegisterClassReqCategories(REFCLSID clsid, ULONG count,
                                                                 CATID catids[]) {
  return UnregisterClassCategories(clsid, kRequiredKey, count, catids);
}

HRESULT ComponentCategoriesManager::EnumCategories(LCID lcid, IEnumCATEGORYINFO** ppenum) {
  if (ppenum == nullptr) return E_POINTER;
  *ppenum = nullptr;
  return Guarded([&] {
    auto items = std::make_shared<std::vector<CATEGORYINFO>>();
    RegKey root;
    const LONG opened = root.Open(HKEY_CLASSES_ROOT, kCategoriesKey);
    // A missing root means that no category was ever registered and gives an empty enumerator;
    // other failures go to Guarded as a result code.
    if (opened != ERROR_SUCCESS && opened != ERROR_FILE_NOT_FOUND) throw RegistryReadError{opened};
    if (opened == ERROR_SUCCESS) {
      for (const std::u16string& name : root.SubkeyNames()) {
        const std::optional<GUID> catid = ParseGuid(name);
        RegKey key;
        // One malformed or unreadable entry is left out instead of failing the whole enumeration.
        if (!catid || key.Open(root.Get(), name) != ERROR_SUCCESS) continue;
        CATEGORYINFO info{};
        info.catid = *catid;
        // Stays in place when no description is found; such a category is still listed, with an
        // empty description.
        info.lcid = lcid;
        if (const auto found = FindDescription(key, lcid)) {
          info.lcid = found->first;
          // Cuts to 127 characters; the zeroed structure supplies the terminator.
          const size_t length = std::min(found->second.size(), kDescriptionChars - 1);
          std::copy_n(found->second.begin(), length, info.szDescription);
        }
        items->push_back(info);
      }
    }
    return CategoryInfoEnumerator::Create(std::move(items), ppenum);
  });
}

HRESULT ComponentCategoriesManager::GetCategoryDesc(REFCATID catid, LCID lcid, LPWSTR* desc) {
  if (desc == nullptr) return E_POINTER;
  *desc = nullptr;
  const comrt::RegistrySnapshot snapshot;
  RegKey key;
  if (key.Open(HKEY_CLASSES_ROOT, kCategoriesKey + u"\\" + GuidText(catid)) != ERROR_SUCCESS) {
    return CAT_E_CATIDNOEXIST;
  }
  // Only the exact locale counts here, unlike in EnumCategories, which falls back to another one.
  // A known category without this description gets its own result code.
  const std::optional<std::u16string> text = key.ReadString(LocaleName(lcid).c_str());
  if (!text) return CAT_E_NODESCRIPTION;
  // The caller owns this copy and frees it with CoTaskMemFree.
  auto* copy = static_cast<LPWSTR>(CoTaskMemAlloc((text->size() + 1) * sizeof(WCHAR)));
  if (copy == nullptr) return E_OUTOFMEMORY;
  std::copy(text->begin(), text->end(), copy);
  copy[text->size()] = 0;
  *desc = copy;
  return S_OK;
}

HRESULT ComponentCategoriesManager::EnumClassesOfCategories(ULONG cImplemented,
                                                            const CATID implemented[],
                                                            ULONG cRequired, const CATID required[],
                                                            IEnumGUID** ppenum) {
  if (ppenum == nullptr) return E_POINTER;
  *ppenum = nullptr;
  if (!ValidLists(cImplemented, implemented, cRequired, required)) return E_POINTER;
  return Guarded([&] {
    auto items = std::make_shared<std::vector<GUID>>();
    // The classes and their category lists are read under the same snapshot, so a change made
    // meanwhile cannot mix old and new entries.
    for (const GUID& clsid : GuidSubkeys(u"CLSID")) {
      if (ClassMatches(clsid, cImplemented, implemented, cRequired, required))
        items->push_back(clsid);
    }
    return GuidEnumerator::Create(std::move(items), ppenum);
  });
}

HRESULT ComponentCategoriesManager::IsClassOfCategories(REFCLSID clsid, ULONG cImplemented,
                                                        const CATID implemented[], ULONG cRequired,
                                                        const CATID required[]) {
  if (!ValidLists(cImplemented, implemented, cRequired, required)) return E_POINTER;
  return Guarded([&] {
    // S_FALSE is a success code too, so callers must compare with S_OK and not rely on SUCCEEDED.
    return ClassMatches(clsid, cImplemented, implemented, cRequired, required) ? S_OK : S_FALSE;
  });
}

HRESULT ComponentCategoriesManager::EnumImplCategoriesOfClass(REFCLSID clsid, IEnumGUID** ppenum) {
  if (ppenum == nullptr) return E_POINTER;
  *ppenum = nullptr;
  return Guarded([&] {
    // A class that is unknown or has no such list gives an empty enumerator, not an error.
    auto items =
        std::make_shared<std::vector<GUID>>(GuidSubkeys(ClassKey(clsid) + u"\\" + kImplementedKey));
    return GuidEnumerator::Create(std::move(items), ppenum);
  });
}

HRESULT ComponentCategoriesManager::EnumReqCategoriesOfClass(REFCLSID clsid, IEnumGUID** ppenum) {
  if (ppenum == nullptr) return E_POINTER;
  *ppenum = nullptr;
  return Guarded([&] {
    auto items =
        std::make_shared<std::vector<GUID>>(GuidSubkeys(ClassKey(clsid) + u"\\" + kRequiredKey));
    return GuidEnumerator::Create(std::move(items), ppenum);
  });
}

}  // namespace comrt::com
