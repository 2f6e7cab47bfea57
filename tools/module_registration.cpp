#include "tools/module_registration.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <map>
#include <mutex>
#include <system_error>

#include "comrt/com.h"
#include "comrt/comcat.h"
#include "comrt/registry.h"
#include "tools/file_repair.h"
#include "tools/report.h"
#include "tools/text_escape.h"

namespace cli {

namespace fs = std::filesystem;

namespace {

bool IsFile(const std::string& path) {
  std::error_code ec;
  return fs::is_regular_file(path, ec);
}

bool IsQueriesModule(const ModuleView& v) {
  return v.shipped.probe != nullptr && *v.shipped.probe == CLSID_ImageImportQuery;
}

// The shipped modules that the registry holds no registration of, by file name; set once by
// EnsureRegistered, read by the workers afterwards.
std::vector<std::string>& UnregisteredModules() {
  static std::vector<std::string> names;
  return names;
}

std::string Listed(const std::vector<std::string>& items) {
  std::string text;
  for (size_t i = 0; i < items.size(); ++i)
    text += (i == 0 ? "" : i + 1 == items.size() ? " and " : ", ") + items[i];
  return text;
}

// Registers module in place of what the registry named; false with the message when the
// module that serves the queries cannot be registered.
bool Register(const ModuleView& v, std::string& message) {
  std::string failure;
  if (RunRegistration(v.shipped.path, false, failure)) return true;
  if (IsQueriesModule(v)) {
    message = failure;
    return false;
  }
  std::fprintf(stderr, "vximgio: %s; its formats are left out\n", failure.c_str());
  return true;
}

// A registered file that is gone is replaced by this command's own, when it has one.
bool ReplaceGone(const ModuleView& v, std::string& message) {
  if (v.shipped.path.empty()) {
    if (!IsQueriesModule(v)) return true;
    message = "the registered vximgio module " + ShownText(*v.registered) +
              " no longer exists, and none was found beside the command; set VXIMGIO_MODULE";
    return false;
  }
  std::fprintf(stderr,
               "vximgio: the registered module %s no longer exists; registering %s in its place\n",
               ShownText(*v.registered).c_str(), ShownText(v.shipped.path.string()).c_str());
  return Register(v, message);
}

// A module the registry does not hold: registered when the registry never held it, left as
// it is when it was unregistered.
bool RegisterIfNeverHeld(const ModuleView& v, std::string& message) {
  if (v.record != comrt::ModuleState::Unknown || v.shipped.path.empty()) {
    UnregisteredModules().push_back(v.shipped.file);
    if (!IsQueriesModule(v)) return true;
    message = v.shipped.path.empty()
                  ? "the vximgio module (" + v.shipped.file +
                        ") was not found beside the command; set VXIMGIO_MODULE"
                  : "the vximgio module (" + v.shipped.file +
                        ") was unregistered from the component registry " + RegistryName() +
                        "; `vximgio register` registers it again";
    return false;
  }
  std::fprintf(stderr, "vximgio: registering %s in the component registry\n",
               ShownText(v.shipped.path.string()).c_str());
  return Register(v, message);
}

// The display name a format class was registered with (its Filter value), or its identifier.
std::string ClassFilter(REFCLSID clsid) {
  OLECHAR text[40];
  StringFromGUID2(clsid, text, 40);
  const std::u16string path = u"CLSID\\" + std::u16string(text) + u"\\Filter";
  HKEY key = nullptr;
  OLECHAR data[256] = {};
  DWORD size = sizeof(data) - sizeof(OLECHAR);
  DWORD type = 0;
  LONG rc = RegOpenKeyExW(HKEY_CLASSES_ROOT, path.c_str(), 0, KEY_READ, &key);
  if (rc == ERROR_SUCCESS) {
    rc = RegQueryValueExW(key, nullptr, nullptr, &type, reinterpret_cast<BYTE*>(data), &size);
    RegCloseKey(key);
  }
  return rc == ERROR_SUCCESS && type == REG_SZ ? ToUtf8(data) : ToUtf8(text);
}

// The import classes whose registered module file is gone: each file with the formats it was
// registered for ("GIF Files").
std::map<std::string, std::vector<std::string>> GoneReaders() {
  std::map<std::string, std::vector<std::string>> gone;
  comrt::ComPtr<ICatInformation> categories;
  comrt::ComPtr<IEnumGUID> members;
  if (FAILED(CoCreateInstance(CLSID_StdComponentCategoriesMgr, nullptr, CLSCTX_INPROC_SERVER,
                              IID_ICatInformation, categories.PutVoid())) ||
      FAILED(categories->EnumClassesOfCategories(1, &CATID_ImageImport, 0, nullptr, members.Put())))
    return gone;
  CLSID clsid{};
  while (members->Next(1, &clsid, nullptr) == S_OK) {
    const std::optional<std::string> path = RegisteredPath(clsid);
    if (!path || IsFile(*path)) continue;
    gone[*path].push_back(ClassFilter(clsid));
  }
  return gone;
}

const std::map<std::string, std::vector<std::string>>& GoneReadersOnce() {
  static std::once_flag once;
  static std::map<std::string, std::vector<std::string>> gone;
  std::call_once(once, [] { gone = GoneReaders(); });
  return gone;
}

}  // namespace

bool ModuleView::RegisteredIsShipped() const {
  std::error_code ec;
  return registered && !shipped.path.empty() &&
         (fs::equivalent(*registered, shipped.path, ec) || *registered == shipped.path.string());
}

std::vector<ModuleView> ViewModules() {
  std::vector<ModuleView> views;
  for (const ShippedModule& m : ShippedModules()) {
    ModuleView v;
    v.shipped = m;
    v.registered = m.probe != nullptr ? RegisteredPath(*m.probe) : std::nullopt;
    v.registeredExists = v.registered && IsFile(*v.registered);
    v.record = comrt::ReadModuleRecord(m.file);
    views.push_back(v);
  }
  return views;
}

bool EnsureRegistered(std::string& message) {
  if (!RegistryReadable(message)) return false;
  std::vector<std::string> others;
  bool queriesJoined = false;  // the module that serves the queries was registered just now
  for (const ModuleView& v : ViewModules()) {
    // A module VXIMGIO_MODULE names that the command does not know by a class joins with the
    // first module.
    if (v.shipped.probe == nullptr) {
      if (queriesJoined && !Register(v, message)) return false;
      continue;
    }
    const bool registeredBefore = v.registered.has_value();
    if (v.registered && !v.registeredExists) {
      if (!ReplaceGone(v, message)) return false;
    } else if (v.registered) {
      // A registration made without a record (by another host) is recorded now, so that its
      // unregistration sticks as well; a registry that cannot be written keeps none.
      if (v.record != comrt::ModuleState::Registered)
        comrt::WriteModuleRecord(v.shipped.file, comrt::ModuleState::Registered, *v.registered);
      if (!v.shipped.path.empty() && !v.RegisteredIsShipped())
        others.push_back(ShownText(*v.registered) + " (this command's is " +
                         ShownText(v.shipped.path.string()) + ")");
    } else if (!RegisterIfNeverHeld(v, message)) {
      return false;
    }
    if (IsQueriesModule(v) && (!registeredBefore || !v.registeredExists)) queriesJoined = true;
  }
  if (!others.empty())
    std::fprintf(stderr,
                 "vximgio: using the modules of another copy that the component registry names: "
                 "%s; `vximgio register` registers this command's\n",
                 Listed(others).c_str());
  return true;
}

std::string MissingReaderCause(const std::string& path, const std::vector<Format>& formats) {
  const Format* named = FindByExtension(formats, ExtensionOf(path));
  const auto& gone = GoneReadersOnce();
  for (const auto& [module, filters] : gone) {
    for (const std::string& filter : filters) {
      if (named != nullptr && filter != named->name) continue;
      return "no registered module reads it: " + Listed(filters) + " are registered to " +
             ShownText(module) +
             ", which no longer exists (`vximgio register` registers this command's modules; "
             "`comrt-regsvr MODULE` another's)";
    }
  }
  // A file of a format that a registered module reads was refused by it: the file's fault.
  if (named == nullptr && !UnregisteredModules().empty())
    return "no registered module reads it; " + Listed(UnregisteredModules()) +
           (UnregisteredModules().size() == 1 ? " is" : " are") +
           " not registered (`vximgio register` registers the modules that ship with vximgio)";
  return {};
}

std::string OpenFailureCause(HRESULT hr, const std::string& path,
                             const std::vector<Format>& formats) {
  struct stat st {};
  const bool readableFile =
      ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(path.c_str(), R_OK) == 0;
  if (readableFile && hr != E_OUTOFMEMORY) {
    std::string cause = MissingReaderCause(path, formats);
    if (!cause.empty()) return cause;
  }
  return LikelyCause(Step::Open, hr, path);
}

}  // namespace cli
