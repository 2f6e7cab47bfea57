// In-memory stand-ins for the registry, the categories manager, class creation, the property
// frame and a host storage, so the list and query rules run without the runtime.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "comrt/objidl.h"
#include "query/query_environment.h"

namespace fakes {

// The data is kept as raw bytes, so a string's terminator is there only if the caller stored one.
struct Value {
  std::u16string name;
  DWORD type;
  std::vector<BYTE> data;
};

// Children are held by pointer so that a Key never moves when siblings are added; its address is
// used as the HKEY. Values stay in insertion order for EnumValue.
struct Key {
  std::map<std::u16string, std::unique_ptr<Key>> children;  // lower-case names
  std::vector<Value> values;
};

class Registry final : public vx::RegistryApi {
 public:
  Key root;
  // Lets a test prove that a second query did not read the registry again.
  int opens = 0;

  Key& Create(const std::u16string& path);
  // The default type 1 is REG_SZ. The stored data includes the terminator.
  void SetString(const std::u16string& path, const std::u16string& name, const std::u16string& text,
                 DWORD type = 1);
  // Stores the bytes exactly as given, which is how tests build strings with no terminator, an odd
  // length or the wrong type.
  void SetRaw(const std::u16string& path, const std::u16string& name, DWORD type,
              std::vector<BYTE> data);
  // A format class as registration writes it.
  void AddFormat(const CLSID& clsid, const std::u16string& filter,
                 const std::vector<std::u16string>& extensions);

  LONG OpenKey(HKEY parent, LPCWSTR subKey, REGSAM sam, HKEY* result) override;
  LONG QueryValue(HKEY key, LPCWSTR valueName, DWORD* type, BYTE* data, DWORD* cbData) override;
  LONG EnumValue(HKEY key, DWORD index, LPWSTR valueName, DWORD* cchValueName, DWORD* type,
                 BYTE* data, DWORD* cbData) override;
  LONG CloseKey(HKEY key) override;
};

class Categories final : public vx::CategoryApi {
 public:
  std::map<std::vector<uint8_t>, std::vector<CLSID>> members;  // by category bytes
  // Set to true, it makes EnumClassesOfCategory return E_FAIL before it looks at the members.
  bool fail = false;
  void Add(const CATID& category, const CLSID& clsid);
  HRESULT EnumClassesOfCategory(REFCATID category, IEnumGUID** classes) override;
};

class Classes final : public vx::ClassApi {
 public:
  using Factory = std::function<HRESULT(REFIID, void**)>;
  // Searched from the front, so the first factory added for a class is the one used.
  std::vector<std::pair<CLSID, Factory>> factories;
  // Stays zero as long as a query rejects a call before it creates any object.
  int creations = 0;
  void Add(const CLSID& clsid, Factory factory) {
    factories.emplace_back(clsid, std::move(factory));
  }
  HRESULT Create(REFCLSID clsid, REFIID riid, void** ppv) override;
};

class Frame final : public vx::FrameApi {
 public:
  // Called with the frame's objects; its result is the frame's.
  std::function<HRESULT(ULONG, IUnknown**, ULONG, CLSID*)> onShow;
  // Counts calls to Show, so a test can tell a refusal before the frame from a failure inside it.
  int shown = 0;
  std::u16string caption;
  HRESULT Show(HWND owner, LPCOLESTR caption, ULONG objectCount, IUnknown** objects,
               ULONG pageCount, CLSID* pages) override;
};

// A host storage holding named byte streams.
class Storage final : public IStorage {
 public:
  // Names are matched exactly, case included. Tests may put a record here before a call or inspect
  // what a call wrote; the shared pointer keeps bytes valid for open streams.
  std::map<std::u16string, std::shared_ptr<std::vector<uint8_t>>> streams;
  // Access and sharing flags of every OpenStream call, in order; the fake records them but does
  // not enforce them.
  std::vector<DWORD> openModes;
  std::vector<DWORD> createModes;

  HRESULT QueryInterface(REFIID, void**) override { return E_NOINTERFACE; }
  // The counts are constant because the test owns the storage, usually on its stack. Release must
  // never delete it.
  ULONG AddRef() override { return 1; }
  ULONG Release() override { return 1; }
  HRESULT CreateStream(LPCOLESTR name, DWORD mode, DWORD, DWORD, IStream** ppstm) override;
  HRESULT OpenStream(LPCOLESTR name, void*, DWORD mode, DWORD, IStream** ppstm) override;
  HRESULT CreateStorage(LPCOLESTR, DWORD, DWORD, DWORD, IStorage**) override { return E_NOTIMPL; }
  HRESULT OpenStorage(LPCOLESTR, IStorage*, DWORD, SNB, DWORD, IStorage**) override {
    return E_NOTIMPL;
  }
  HRESULT CopyTo(DWORD, const IID*, SNB, IStorage*) override { return E_NOTIMPL; }
  HRESULT MoveElementTo(LPCOLESTR, IStorage*, LPCOLESTR, DWORD) override { return E_NOTIMPL; }
  // Nothing is buffered: stream writes land in the shared bytes at once, so there is nothing to
  // commit, and Revert undoes nothing.
  HRESULT Commit(DWORD) override { return S_OK; }
  HRESULT Revert() override { return S_OK; }
  HRESULT EnumElements(DWORD, void*, DWORD, IEnumSTATSTG**) override { return E_NOTIMPL; }
  HRESULT DestroyElement(LPCOLESTR) override { return E_NOTIMPL; }
  HRESULT RenameElement(LPCOLESTR, LPCOLESTR) override { return E_NOTIMPL; }
  HRESULT SetElementTimes(LPCOLESTR, const FILETIME*, const FILETIME*, const FILETIME*) override {
    return E_NOTIMPL;
  }
  HRESULT SetClass(REFCLSID) override { return E_NOTIMPL; }
  HRESULT SetStateBits(DWORD, DWORD) override { return E_NOTIMPL; }
  HRESULT Stat(STATSTG*, DWORD) override { return E_NOTIMPL; }
};

// Installs the fakes as the query environment for one test and restores the system's after.
class Environment {
 public:
  // The installed environment points at these four members, so the object has to stay in place
  // until its destructor has run.
  Registry registry;
  Categories categories;
  Classes classes;
  Frame frame;
  Environment();
  ~Environment();
};

}  // namespace fakes
