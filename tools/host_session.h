// The command's hold on the component runtime: the module that ships with it, its
// registration, the two query objects and the settings storage.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "comrt/com_ptr.h"
#include "tools/format_table.h"
#include "vximgio/vximgio.h"

namespace cli {

// A module that ships with the command, known by its file name and by one class it serves.
struct ShippedModule {
  std::string file;            // "libvximgio.so"
  const CLSID* probe;          // whose registration names the module's path
  std::filesystem::path path;  // where it was found; empty when it was not
};

// The modules that ship with the command, in registration order: libvximgio.so, which serves
// the queries, first, then the format modules. Each is looked for beside the command;
// VXIMGIO_MODULE, a ':'-separated list of files, names them instead (the first in the place
// of libvximgio.so).
std::vector<ShippedModule> ShippedModules();

// The module path the registry in use names for the class, if any.
std::optional<std::string> RegisteredPath(REFCLSID probe);

// Calls the module's DllRegisterServer or DllUnregisterServer and records it in the registry
// (comrt/module_record.h); false with a message on failure.
bool RunRegistration(const std::filesystem::path& module, bool unregister, std::string& message);

// Brings the registry to what it should hold (module_registration.h).
bool EnsureRegistered(std::string& message);

// The settings file: --settings, else ${XDG_CONFIG_HOME:-$HOME/.config}/vximgio/settings.db.
std::filesystem::path DefaultSettingsPath();

// Opens (creating when asked) the settings storage; an empty holder with a message on failure.
comrt::ComPtr<IStorage> OpenSettings(const std::filesystem::path& path, bool create,
                                     std::string& message);

struct Queries {
  comrt::ComPtr<IZUZavezImportQuery> import;
  comrt::ComPtr<IZUZavezExportQuery> exporter;
};

// Creates both query objects through the runtime; false with a message on failure.
bool CreateQueries(Queries& queries, std::string& message);

// What a command works with: the queries, their filter strings and the formats they list.
struct Session {
  Queries queries;
  std::string importFilter;
  std::string exportFilter;
  bool filtersRead = false;  // both queries gave their string
  std::vector<Format> formats;
};

// Registers the module when it is missing, creates the queries and reads the formats; on
// failure prints the reason on standard error and returns false.
bool OpenSession(Session& session);

std::u16string ToWide(const std::string& utf8);
std::string ToUtf8(std::u16string_view wide);
std::string HresultText(HRESULT hr);

}  // namespace cli
