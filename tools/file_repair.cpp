/*
 * Turns failures of the component registry and the settings file into one-line messages, and
 * carries out the repair of each. The messages go by cause: damage names the command that repairs
 * it, a lack of permission names the file or folder, and anything else shows the code. Both
 * repairs keep one order: the damaged file is moved aside, a fresh one is filled or created at the
 * old path, and last the user is told what has to be done again, from names salvaged during the
 * move. The registry's path is asked of comrt at each use and not kept.
 */
#include "tools/file_repair.h"

#include <unistd.h>

#include <cstdio>
#include <set>
#include <vector>

#include "comrt/alloc.h"
#include "comrt/bstr.h"
#include "comrt/com_ptr.h"
#include "comrt/registry.h"
#include "comrt/storage.h"
#include "tools/commands.h"
#include "tools/host_session.h"
#include "tools/text_escape.h"

namespace cli {

namespace fs = std::filesystem;

namespace {

// Splits a list of null-terminated strings laid end to end and closed by an empty one. Each step
// is the item's length plus its terminator: in "ab\0c\0\0" p moves 3 to reach "c", then 2 to reach
// the closing null. A null list gives no items, and no item is ever empty.
template <class Char>
std::vector<std::basic_string<Char>> ListItems(const Char* list) {
  std::vector<std::basic_string<Char>> items;
  for (const Char* p = list; p != nullptr && *p != 0; p += items.back().size() + 1) {
    items.emplace_back(p);
  }
  return items;
}

bool SameFile(const fs::path& a, const fs::path& b) {
  std::error_code ec;
  // fs::equivalent needs files that exist; for a module gone from the disk it gives false, and the
  // comparison of the paths as written decides.
  return fs::equivalent(a, b, ec) || a == b;
}

std::string DamagedRegistryMessage() {
  return "the component registry " + RegistryName() +
         " is damaged; `vximgio register --repair` moves it aside and registers the modules "
         "again";
}

// Prints the modules other than the shipped ones that the damaged registry named.
void ListOtherModules(const char* servers, const std::vector<fs::path>& modules) {
  std::vector<std::string> others;
  for (const std::string& server : ListItems(servers)) {
    bool shipped = false;
    for (const fs::path& module : modules) shipped = shipped || SameFile(server, module);
    if (!shipped) others.push_back(server);
  }
  if (others.empty()) {
    std::printf("the damaged registry named no other module, as far as it could be read\n");
    return;
  }
  std::printf("the damaged registry also named these modules; register them again:\n");
  for (const std::string& other : others) std::printf("  %s\n", ShownText(other).c_str());
}

// The name of the stream an exporter keeps its settings in: its class identifier without
// braces, cut to a stream name's 30 characters.
std::u16string StreamNameOf(IUnknown* exporter) {
  comrt::ComPtr<IPersistStream> persist;
  CLSID clsid{};
  if (FAILED(exporter->QueryInterface(IID_IPersistStream, persist.PutVoid())) ||
      FAILED(persist->GetClassID(&clsid))) {
    return {};
  }
  OLECHAR text[40];
  if (StringFromGUID2(clsid, text, 40) == 0) return {};
  // The text is 38 characters, 36 between two braces. Starting at 1 skips the opening brace, and
  // taking 30 drops the last 6 digits along with the closing one.
  return std::u16string(text + 1, 30);
}

// Changes ASCII letters only, which is enough for the hexadecimal digits of a class identifier.
std::u16string Upper(std::u16string text) {
  for (char16_t& c : text) {
    if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - u'a' + u'A');
  }
  return text;
}

// The formats whose settings streams are among names.
std::vector<std::string> FormatsWithSettings(const Session& session, const OLECHAR* names) {
  std::set<std::u16string> found;
  // Both sides of the comparison go through Upper, so the case in which a stream name was stored
  // does not matter.
  for (const std::u16string& name : ListItems(names)) found.insert(Upper(name));
  std::vector<std::string> formats;
  for (const Format& f : session.formats) {
    if (f.exportIndex < 0) continue;
    comrt::Bstr label(u"settings");
    comrt::ComPtr<IZUZavezExport> exporter;
    // The stream name follows from the class identifier, which only a live exporter can give, so
    // one is created for each format that can be exported. A format whose exporter cannot be
    // created is passed over.
    if (FAILED(session.queries.exporter->GetExportObject(label.Get(), f.exportIndex, nullptr,
                                                         exporter.Put()))) {
      continue;
    }
    // An exporter without a class identifier gives an empty name, which cannot match because
    // ListItems yields no empty items.
    if (found.count(Upper(StreamNameOf(exporter.Get()))) != 0) formats.push_back(f.key());
  }
  return formats;
}

}  // namespace

namespace {

// What keeps what (a description and its file) from being written: a file that is there is
// read-only; one that is not cannot be made, because the nearest folder on its way that exists
// cannot be written.
std::string CannotWrite(const std::string& what, const fs::path& file) {
  std::error_code ec;
  const std::string shown = what + " " + ShownText(file.string());
  if (file.empty() || fs::exists(file, ec)) return shown + " is read-only";
  // Climbs to the nearest folder that exists: for /a/b/c with only /a present, it tries /a/b and
  // stops at /a. A relative path can run out to nothing, which stands for the current folder.
  fs::path folder = file.parent_path();
  while (!folder.empty() && !fs::exists(folder, ec)) folder = folder.parent_path();
  return shown + " cannot be made: the folder " +
         ShownText(folder.empty() ? std::string(".") : folder.string()) + " cannot be written";
}

// A file that can be written, or made where it is to go.
bool Writable(const fs::path& file) {
  std::error_code ec;
  if (fs::exists(file, ec)) return ::access(file.c_str(), W_OK) == 0;
  // The same climb as in CannotWrite, so that the folder tested here is the one that message
  // names. Change both together.
  fs::path folder = file.parent_path();
  while (!folder.empty() && !fs::exists(folder, ec)) folder = folder.parent_path();
  return ::access(folder.empty() ? "." : folder.c_str(), W_OK) == 0;
}

// Why a damaged file could not be set aside beside itself: its folder, when that cannot be
// written, else the code.
std::string WhyNotMoved(const fs::path& file, HRESULT hr) {
  // Renaming a file needs write access to its folder, not to the file itself, so the folder is
  // what gets tested.
  const fs::path folder = file.parent_path().empty() ? fs::path(".") : file.parent_path();
  if (::access(folder.c_str(), W_OK) != 0)
    return "the folder " + ShownText(folder.string()) + " cannot be written";
  return HresultText(hr);
}

fs::path RegistryPath() {
  const comrt::TaskMem<char> file(ComrtRegistryFile());
  // The path is a copy, since the TaskMem that owns the original text ends with this function. It
  // is empty when comrt names no registry file.
  return file.Get() != nullptr ? fs::path(file.Get()) : fs::path();
}

}  // namespace

std::string RegistryName() {
  const comrt::TaskMem<char> file(ComrtRegistryFile());
  return file.Get() != nullptr ? ShownText(file.Get())
                               : "(no registry file: set COMRT_REGISTRY or HOME)";
}

bool RegistryReadable(std::string& message) {
  const LSTATUS rc = ComrtRegistryCheck();
  // message is left as it was when the registry can be read.
  if (rc == ERROR_SUCCESS) return true;
  if (rc == ERROR_BADDB) {
    message = DamagedRegistryMessage();
  } else if (rc == ERROR_ACCESS_DENIED) {
    message = "the component registry " + RegistryName() + " cannot be read (permission denied)";
  } else {
    message = "cannot read the component registry " + RegistryName() + " (" +
              HresultText(HRESULT_FROM_WIN32(rc)) + ")";
  }
  return false;
}

std::string RegistrationFailure(const char* entry, HRESULT hr) {
  // Whatever code the failure gives, a registry that cannot be written (or made) is named.
  const fs::path registry = RegistryPath();
  // Tested before damage, so a registry that is both damaged and read-only is reported as
  // read-only; the hint to repair it appears only once it can be written.
  if (hr == E_ACCESSDENIED || !Writable(registry))
    return std::string(entry) + " failed: " + CannotWrite("the component registry", registry);
  if (hr == HRESULT_FROM_WIN32(ERROR_BADDB)) return DamagedRegistryMessage();
  return std::string(entry) + " failed with " + HresultText(hr);
}

std::string SettingsFailure(const fs::path& path, HRESULT hr) {
  if (hr == STG_E_DOCFILECORRUPT) {
    return "the settings file " + ShownText(path.string()) +
           " is damaged; `vximgio settings --reset` moves it aside and starts again from the "
           "defaults";
  }
  // Only the code decides here; unlike RegistrationFailure, nothing probes whether the file can be
  // written.
  if (hr == STG_E_ACCESSDENIED) return CannotWrite("the settings file", path);
  return "cannot open the settings file " + ShownText(path.string()) + " (" + HresultText(hr) + ")";
}

int RepairRegistry(const std::vector<fs::path>& modules) {
  comrt::TaskMem<char> moved;
  comrt::TaskMem<char> servers;
  const LSTATUS rc = ComrtRegistrySetAsideDamaged(moved.Put(), servers.Put());
  if (rc != ERROR_SUCCESS) {
    std::fprintf(stderr, "vximgio: cannot move the damaged registry %s aside (%s)\n",
                 RegistryName().c_str(),
                 WhyNotMoved(RegistryPath(), HRESULT_FROM_WIN32(rc)).c_str());
    return kExitFailed;
  }
  // Success with no new path means that there was no damage; moved serves as that flag here and
  // again at the end.
  if (moved.Get() == nullptr) {
    std::printf("the component registry %s is not damaged; nothing was moved\n",
                RegistryName().c_str());
  } else {
    std::printf("moved the damaged registry to %s\n", ShownText(moved.Get()).c_str());
  }
  for (const fs::path& module : modules) {
    std::string message;
    // Runs for an undamaged registry too. The first failure ends the command: modules registered
    // before it stay registered, the later ones are not tried, and the other modules from the
    // damaged registry are not listed.
    if (!RunRegistration(module, false, message)) {
      std::fprintf(stderr, "vximgio: %s\n", message.c_str());
      return kExitFailed;
    }
    std::printf("registered %s\n", ShownText(module.string()).c_str());
  }
  if (moved.Get() != nullptr) ListOtherModules(servers.Get(), modules);
  return kExitOk;
}

bool ResetDamagedSettings(const Session& session, const fs::path& path, int* exitCode) {
  const std::u16string wide = ToWide(path.string());
  comrt::TaskMem<OLECHAR> moved;
  comrt::TaskMem<OLECHAR> names;
  const HRESULT hr = ComrtStgSetAsideDamagedFile(wide.c_str(), moved.Put(), names.Put());
  // S_FALSE is a success code, so it has to be caught before the FAILED test, or an undamaged file
  // would be treated as moved. *exitCode is not touched on this path.
  if (hr == S_FALSE || hr == STG_E_FILENOTFOUND) return false;
  if (FAILED(hr)) {
    std::fprintf(stderr, "vximgio: cannot move the damaged settings file %s aside (%s)\n",
                 ShownText(path.string()).c_str(), WhyNotMoved(path, hr).c_str());
    *exitCode = kExitFailed;
    // True says that the file was dealt with here, not that the reset worked; *exitCode carries
    // the outcome.
    return true;
  }
  std::printf("moved the damaged settings file to %s\n", ShownText(ToUtf8(moved.Get())).c_str());
  comrt::ComPtr<IStorage> fresh;
  // The fresh file takes the old path, which the move has just freed. If creating it fails, the
  // damaged file stays where it was moved to.
  const HRESULT created =
      ComrtStgCreateStorageFile(wide.c_str(), STGM_READWRITE | STGM_SHARE_EXCLUSIVE, fresh.Put());
  if (FAILED(created)) {
    std::fprintf(stderr, "vximgio: %s\n", SettingsFailure(path, created).c_str());
    *exitCode = kExitFailed;
    return true;
  }
  std::printf("every format starts again from its defaults in %s\n",
              ShownText(path.string()).c_str());
  // names was filled while the damaged file was set aside; the session's exporters are needed to
  // turn those stream names back into formats.
  const std::vector<std::string> formats = FormatsWithSettings(session, names.Get());
  if (formats.empty()) {
    std::printf("no stored settings could be read from the damaged file\n");
  } else {
    std::string list;
    for (const std::string& f : formats) list += (list.empty() ? "" : ", ") + f;
    std::printf(
        "the damaged file held settings for: %s; set them again with `vximgio "
        "configure`\n",
        list.c_str());
  }
  *exitCode = kExitOk;
  return true;
}

}  // namespace cli
