// Paths whose bytes are not UTF-8, in each place the runtime takes one: the registry file, the
// module that registers itself from such a folder (its classes, its proxy and its type library
// name it there, and activation loads it from there) and a settings file. Each byte that is no
// part of UTF-8 travels as the lone surrogate U+DC80..U+DCFF.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "comrt/bstr.h"
#include "comrt/com.h"
#include "comrt/com_ptr.h"
#include "comrt/registry.h"
#include "comrt/storage.h"
#include "comrt/typelib.h"
#include "tests/support/test_support.h"
#include "vximgio/vximgio.h"

namespace {

namespace fs = std::filesystem;
using comrt::Bstr;
using comrt::ComPtr;

// The braced form of a GUID is 38 characters plus the terminator, so 40 units hold it and the
// result needs no check.
std::u16string GuidText(REFGUID guid) {
  OLECHAR text[40];
  StringFromGUID2(guid, text, 40);
  return text;
}

// The default value of a key under the classes root; empty when there is none.
std::u16string DefaultValue(const std::u16string& key) {
  HKEY opened = nullptr;
  if (RegOpenKeyExW(HKEY_CLASSES_ROOT, key.c_str(), 0, KEY_READ, &opened) != ERROR_SUCCESS)
    return {};
  OLECHAR data[1024] = {};
  // One unit is held back from the size given to the query. The zeroed array therefore stays
  // terminated even when a value fills the rest or is stored without a terminator.
  DWORD size = sizeof(data) - sizeof(OLECHAR);
  DWORD type = 0;
  const LONG rc =
      RegQueryValueExW(opened, nullptr, nullptr, &type, reinterpret_cast<BYTE*>(data), &size);
  RegCloseKey(opened);
  // A value too long for the buffer reads as empty, just as a missing key or a missing default
  // value does.
  return rc == ERROR_SUCCESS ? std::u16string(data) : std::u16string();
}

// COMRT_REGISTRY for the life of the object.
class RegistryAt {
 public:
  explicit RegistryAt(const fs::path& file) : previous_(std::getenv("COMRT_REGISTRY")) {
    setenv("COMRT_REGISTRY", file.c_str(), 1);
  }
  // In the test this object is declared after the temporary folder and so destroyed before it: the
  // variable stops naming the registry file there first, also when an ASSERT leaves early.
  ~RegistryAt() { setenv("COMRT_REGISTRY", previous_.c_str(), 1); }

 private:
  std::string previous_;
};

// A missing entry point gives E_NOTIMPL, so the caller's comparison with S_OK fails instead of a
// null pointer being called.
HRESULT CallEntry(void* module, const char* name) {
  auto entry = reinterpret_cast<HRESULT (*)()>(dlsym(module, name));
  return entry != nullptr ? entry() : E_NOTIMPL;
}

// Saves a JPEG exporter's settings with the given quality into the storage file at path.
void SaveQuality(IZUZavezExportQuery* query, const std::u16string& path, BYTE quality) {
  ComPtr<IStorage> storage;
  ASSERT_EQ(ComrtStgCreateStorageFile(path.c_str(), STGM_READWRITE, storage.Put()), S_OK);
  Bstr name(u"out.jpg");
  ComPtr<IZUZavezExport> exporter;
  ASSERT_EQ(query->GetExportObject(name.Get(), -1, nullptr, exporter.Put()), S_OK);
  ComPtr<IJpegExportCtrl> ctrl;
  ASSERT_EQ(exporter->QueryInterface(IID_IJpegExportCtrl, ctrl.PutVoid()), S_OK);
  ASSERT_EQ(ctrl->put_Quality(quality), S_OK);
  ComPtr<IPersistStream> persist;
  ASSERT_EQ(exporter->QueryInterface(IID_IPersistStream, persist.PutVoid()), S_OK);
  // Takes 30 characters of the class identifier after the opening brace, because a storage
  // element's name may have at most 31. GetExportObject is later given only the storage, so this
  // must be the stream name it looks for by itself.
  const std::u16string streamName = GuidText(CLSID_JpegExport).substr(1, 30);
  ComPtr<IStream> stream;
  ASSERT_EQ(
      storage->CreateStream(streamName.c_str(), STGM_CREATE | STGM_WRITE | STGM_SHARE_EXCLUSIVE, 0,
                            0, stream.Put()),
      S_OK);
  ASSERT_EQ(persist->Save(stream.Get(), TRUE), S_OK);
  // The commit follows the save, and every pointer is released on return, before LoadedQuality
  // opens the same file.
  ASSERT_EQ(storage->Commit(STGC_DEFAULT), S_OK);
}

// Passes the saved storage to GetExportObject and asks the new exporter for its quality. It
// returns a value, so it cannot use ASSERT: failures are recorded and it goes on, giving 0 when no
// exporter or control interface was obtained.
BYTE LoadedQuality(IZUZavezExportQuery* query, const std::u16string& path) {
  ComPtr<IStorage> storage;
  EXPECT_EQ(ComrtStgOpenStorageFile(path.c_str(), STGM_READWRITE, storage.Put()), S_OK);
  Bstr name(u"out.jpg");
  ComPtr<IZUZavezExport> exporter;
  EXPECT_EQ(query->GetExportObject(name.Get(), -1, storage.Get(), exporter.Put()), S_OK);
  ComPtr<IJpegExportCtrl> ctrl;
  BYTE quality = 0;
  if (exporter && SUCCEEDED(exporter->QueryInterface(IID_IJpegExportCtrl, ctrl.PutVoid())))
    ctrl->get_Quality(&quality);
  return quality;
}

TEST(NamesNotUtf8, RegistryModuleAndSettingsInFoldersNamedByAnyBytes) {
  // Each row spells one folder name twice, as bytes and as UTF-16, where a stray byte b becomes
  // 0xDC00 + b: 0xE9 gives U+DCE9. 0xFF never occurs in UTF-8; 0xE9 could start a sequence, but
  // the "f" after it cannot continue one.
  const struct {
    const char* what;
    std::string byte;
    std::u16string wide;
  } rows[] = {{"0xFF", "\xFF", u"\xDCFF"}, {"0xE9, as Latin-1 writes it", "\xE9", u"\xDCE9"}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    vxtest::TempDir dir;
    const fs::path folder = dir / ("pr" + row.byte + "fix");
    // The odd part of the wide path comes from the table and not from a conversion of folder, so
    // the expected registry values do not depend on the conversion being tested.
    const std::u16string wideFolder = vxtest::Wide(dir.path()) + u"/pr" + row.wide + u"fix";
    fs::create_directories(folder);
    const fs::path module = folder / "libvximgio.so";
    // The module registers the path it was loaded from, so it has to be loaded from a copy inside
    // the odd folder.
    fs::copy_file(VX_MODULE_PATH, module);
    const std::u16string wideModule = wideFolder + u"/libvximgio.so";
    // Has to be in place before DllRegisterServer, which creates the registry file there.
    RegistryAt registry(folder / "registry.db");

    void* handle = dlopen(module.c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(handle, nullptr) << dlerror();
    ASSERT_EQ(CallEntry(handle, "DllRegisterServer"), S_OK);
    EXPECT_TRUE(fs::is_regular_file(folder / "registry.db"));
    // The proxy is registered under the interface's own identifier used as a class identifier,
    // hence the IID in a CLSID key.
    const struct {
      const char* what;
      std::u16string key;
    } values[] = {
        {"a class's server", u"CLSID\\" + GuidText(CLSID_ImageExportQuery) + u"\\InprocServer32"},
        {"the proxy's server", u"CLSID\\" + GuidText(IID_IZUZavezImport) + u"\\InprocServer32"},
        {"the type library", u"TypeLib\\" + GuidText(LIBID_vximgioLib) + u"\\1.0\\0\\win64"},
    };
    for (const auto& value : values) {
      SCOPED_TRACE(value.what);
      EXPECT_EQ(DefaultValue(value.key), wideModule);
    }
    ComPtr<ITypeLib> lib;
    EXPECT_EQ(LoadTypeLib(wideModule.c_str(), lib.Put()), S_OK);

    {
      // The inner block releases the query object before the module is unregistered and its handle
      // closed.
      ComPtr<IZUZavezExportQuery> query;
      ASSERT_EQ(CoCreateInstance(CLSID_ImageExportQuery, nullptr, CLSCTX_INPROC_SERVER,
                                 IID_IZUZavezExportQuery, query.PutVoid()),
                S_OK);
      const std::u16string settings = wideFolder + u"/settings.db";
      SaveQuality(query.Get(), settings, 40);
      EXPECT_TRUE(fs::is_regular_file(folder / "settings.db"));
      EXPECT_EQ(LoadedQuality(query.Get(), settings), 40);
    }
    EXPECT_EQ(CallEntry(handle, "DllUnregisterServer"), S_OK);
    EXPECT_EQ(DefaultValue(u"CLSID\\" + GuidText(CLSID_ImageExportQuery) + u"\\InprocServer32"),
              u"");
    dlclose(handle);
    // Closing the handle drops only the test's own reference. This call lets the runtime give up
    // its one, before the next row brings a copy in another folder.
    CoFreeUnusedLibraries();
  }
}

}  // namespace
