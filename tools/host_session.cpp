/*
 * Connects the command to the component runtime: it finds the shipped modules, runs their
 * registration entry points, opens the settings storage and creates the query objects. OpenSession
 * ties the runtime part together, and its order matters: the registration is put right first, the
 * queries are created through it, and their filter strings are then read and turned into the
 * format table. Helpers that can fail hand back a message string, which OpenSession prints for the
 * steps it runs.
 */
#include "tools/host_session.h"

#include <dlfcn.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "built_modules.h"
#include "comrt/alloc.h"
#include "comrt/bstr.h"
#include "comrt/com.h"
#include "comrt/module_record.h"
#include "comrt/registry.h"
#include "comrt/storage.h"
#include "platform/wide_name.h"
#include "tools/file_repair.h"
#include "tools/module_registration.h"

namespace cli {

namespace fs = std::filesystem;

std::u16string ToWide(const std::string& utf8) { return vx::Utf8ToWide(utf8); }

// Text that cannot be converted becomes a lone "?", so the caller gets a string in either case.
std::string ToUtf8(std::u16string_view wide) {
  auto text = vx::WideToUtf8(wide.data(), wide.size());
  return text ? *text : std::string("?");
}

std::string HresultText(HRESULT hr) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%08X", static_cast<unsigned>(hr));
  return text;
}

namespace {

fs::path ExecutableDir() {
  std::error_code ec;
  const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  return ec ? fs::path() : exe.parent_path();
}

std::u16string ClassKey(REFCLSID clsid) {
  // A GUID in braces is 38 characters plus the terminator, so 40 is enough.
  OLECHAR text[40];
  StringFromGUID2(clsid, text, 40);
  return u"CLSID\\" + std::u16string(text) + u"\\InprocServer32";
}

}  // namespace

namespace {

// The modules that ship with the command and the class by which each is known.
struct ShippedName {
  const char* file;
  const CLSID* probe;
};
constexpr ShippedName kShipped[] = {
    {"libvximgio.so", &CLSID_ImageImportQuery},
    VX_BUILT_MODULES  // the further format modules of this build, listed by the build
};

const CLSID* ProbeOf(const std::string& file) {
  for (const ShippedName& n : kShipped) {
    if (file == n.file) return n.probe;
  }
  return nullptr;
}

// The files VXIMGIO_MODULE names; the first of them serves the queries, whatever its name.
std::vector<ShippedModule> NamedModules(const std::string& list) {
  std::vector<ShippedModule> modules;
  for (const std::string& file : SplitText(list, ':')) {
    const std::string name = fs::path(file).filename().string();
    modules.push_back({name, ProbeOf(name), fs::path(file)});
  }
  // The queries are created by CLSID_ImageImportQuery, so the first file takes that probe even
  // when ProbeOf does not know its name; later unknown names keep a null probe.
  if (!modules.empty()) modules.front().probe = &CLSID_ImageImportQuery;
  return modules;
}

}  // namespace

std::vector<ShippedModule> ShippedModules() {
  if (const char* env = std::getenv("VXIMGIO_MODULE")) return NamedModules(env);
  std::vector<ShippedModule> modules;
  const fs::path dir = ExecutableDir();
  for (const ShippedName& n : kShipped) {
    // The path starts empty and the first directory of the list that holds the file fills it; the
    // empty check below keeps later directories from replacing it. A module found nowhere is still
    // listed, with its path empty.
    ShippedModule m{n.file, n.probe, {}};
    for (const std::string& rel : SplitText(VX_MODULE_DIRS, ':')) {
      const fs::path candidate = dir / rel / n.file;
      std::error_code ec;
      if (m.path.empty() && fs::is_regular_file(candidate, ec))
        m.path = fs::weakly_canonical(candidate, ec);
    }
    modules.push_back(m);
  }
  return modules;
}

std::optional<std::string> RegisteredPath(REFCLSID probe) {
  const comrt::RegistrySnapshot snapshot;  // the key and its value from one registration
  HKEY key = nullptr;
  const std::u16string path = ClassKey(probe);
  if (RegOpenKeyExW(HKEY_CLASSES_ROOT, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS)
    return std::nullopt;
  OLECHAR data[4096] = {};
  // One character is held back so that the zeroed buffer stays terminated whatever the value
  // stores: 8192 bytes less 2 leaves room for 4095 characters.
  DWORD size = sizeof(data) - sizeof(OLECHAR);
  DWORD type = 0;
  const LONG rc =
      RegQueryValueExW(key, nullptr, nullptr, &type, reinterpret_cast<BYTE*>(data), &size);
  RegCloseKey(key);
  if (rc != ERROR_SUCCESS || (type != REG_SZ && type != REG_EXPAND_SZ)) return std::nullopt;
  return ToUtf8(std::u16string(data));
}

bool RunRegistration(const fs::path& module, bool unregister, std::string& message) {
  // RTLD_NOW makes a module with unresolved symbols fail here, with a message, rather than inside
  // its entry point.
  void* handle = dlopen(module.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    // dlerror clears its message as it returns it, so it is called once and the result kept.
    const char* why = dlerror();
    message = "cannot load " + module.string() + ": " + (why != nullptr ? why : "unknown error");
    return false;
  }
  using Entry = HRESULT (*)();
  const char* name = unregister ? "DllUnregisterServer" : "DllRegisterServer";
  auto entry = reinterpret_cast<Entry>(dlsym(handle, name));
  if (entry == nullptr) {
    message = module.string() + " has no " + name;
    dlclose(handle);
    return false;
  }
  const HRESULT hr = entry();
  dlclose(handle);
  if (FAILED(hr)) {
    message = RegistrationFailure(name, hr);
    return false;
  }
  // The registry's record of it, so that an unregistration sticks; a registry that takes the
  // registration takes its record.
  comrt::WriteModuleRecord(
      module.filename().string(),
      unregister ? comrt::ModuleState::Unregistered : comrt::ModuleState::Registered,
      module.string());
  return true;
}

fs::path DefaultSettingsPath() {
  // An empty XDG_CONFIG_HOME counts as unset.
  if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg != nullptr && *xdg != 0) {
    return fs::path(xdg) / "vximgio" / "settings.db";
  }
  const char* home = std::getenv("HOME");
  return fs::path(home != nullptr ? home : ".") / ".config" / "vximgio" / "settings.db";
}

// An empty holder has two meanings: with message set the open failed; with message untouched there
// is no file yet and create was false. The storage is transacted, so changes reach the file only
// when committed.
comrt::ComPtr<IStorage> OpenSettings(const fs::path& path, bool create, std::string& message) {
  comrt::ComPtr<IStorage> storage;
  std::error_code ec;
  if (create) fs::create_directories(path.parent_path(), ec);
  const std::u16string wide = ToWide(path.string());
  HRESULT hr = E_FAIL;
  if (fs::exists(path, ec)) {
    hr = ComrtStgOpenStorageFile(wide.c_str(), STGM_READWRITE | STGM_TRANSACTED, storage.Put());
  } else if (create) {
    hr = ComrtStgCreateStorageFile(wide.c_str(), STGM_READWRITE | STGM_TRANSACTED, storage.Put());
  } else {
    return storage;  // no file yet: every format keeps its defaults
  }
  if (FAILED(hr)) {
    message = SettingsFailure(path, hr);
    storage.Reset();
  }
  return storage;
}

bool CreateQueries(Queries& queries, std::string& message) {
  HRESULT hr = CoCreateInstance(CLSID_ImageImportQuery, nullptr, CLSCTX_INPROC_SERVER,
                                IID_IZUZavezImportQuery, queries.import.PutVoid());
  // The second creation is skipped after a failed first, so hr keeps the first failure for the
  // message.
  if (SUCCEEDED(hr)) {
    hr = CoCreateInstance(CLSID_ImageExportQuery, nullptr, CLSCTX_INPROC_SERVER,
                          IID_IZUZavezExportQuery, queries.exporter.PutVoid());
  }
  if (FAILED(hr)) {
    message = "cannot create the format queries (" + HresultText(hr) +
              "); is the module registered? try `vximgio register`";
    return false;
  }
  return true;
}

bool OpenSession(Session& session) {
  std::string message;
  if (!EnsureRegistered(message) || !CreateQueries(session.queries, message)) {
    std::fprintf(stderr, "vximgio: %s\n", message.c_str());
    return false;
  }
  comrt::Bstr importFilter, exportFilter;
  const HRESULT hi = session.queries.import->GetImportFilterString(importFilter.Put());
  const HRESULT he = session.queries.exporter->GetExportFilterString(exportFilter.Put());
  // A filter string that could not be read does not fail the session; the flag records it, and the
  // table is built from what was returned.
  session.filtersRead = SUCCEEDED(hi) && SUCCEEDED(he);
  session.importFilter = ToUtf8(importFilter.View());
  session.exportFilter = ToUtf8(exportFilter.View());
  session.formats = BuildFormatTable(session.importFilter, session.exportFilter);
  return true;
}

}  // namespace cli
