// vximgio configure and vximgio settings: the stored export settings.
#include <cstdio>

#include "comrt/bstr.h"
#include "tools/commands.h"
#include "tools/file_repair.h"
#include "tools/format_table.h"
#include "tools/help_text.h"
#include "tools/host_session.h"
#include "tools/settings_keys.h"

namespace cli {

namespace {

// Splits [FORMAT|all], --settings FILE and (where reset is given) --reset; returns kExitOk or
// a usage error.
int ParseCommon(const char* command, const Args& args, std::string* format,
                std::string& settingsFile, bool* reset = nullptr) {
  for (size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--settings" && i + 1 < args.size()) {
      settingsFile = args[++i];
    } else if (reset != nullptr && args[i] == "--reset") {
      *reset = true;
    } else if (format != nullptr && format->empty() && !args[i].empty() && args[i][0] != '-') {
      *format = args[i];
    } else {
      return UsageError(command, "unexpected argument " + args[i]);
    }
  }
  return kExitOk;
}

bool WantsHelp(const Args& args) {
  for (const auto& a : args) {
    if (a == "--help" || a == "-h") return true;
  }
  return false;
}

// settings --reset of a sound file: every stored record goes, so each format has its defaults.
int ResetReadableSettings(const std::filesystem::path& path) {
  std::string message;
  comrt::ComPtr<IStorage> storage = OpenSettings(path, false, message);
  if (!storage) {
    if (!message.empty()) std::fprintf(stderr, "vximgio: %s\n", message.c_str());
    return message.empty() ? kExitOk : kExitFailed;
  }
  comrt::ComPtr<IEnumSTATSTG> elements;
  HRESULT hr = storage->EnumElements(0, nullptr, 0, elements.Put());
  STATSTG stat{};
  ULONG fetched = 0;
  while (SUCCEEDED(hr) && elements->Next(1, &stat, &fetched) == S_OK) {
    hr = storage->DestroyElement(stat.pwcsName);
    CoTaskMemFree(stat.pwcsName);
  }
  if (SUCCEEDED(hr)) hr = storage->Commit(STGC_DEFAULT);
  if (FAILED(hr)) {
    std::fprintf(stderr, "vximgio: cannot reset the settings: %s\n",
                 SettingsFailure(path, hr).c_str());
    return kExitFailed;
  }
  std::printf("every format has its defaults again in %s\n", path.c_str());
  return kExitOk;
}

}  // namespace

int RunConfigure(const Args& args) {
  if (WantsHelp(args)) {
    std::fputs(ConfigureHelp().c_str(), stdout);
    return kExitOk;
  }
  std::string format, settingsFile, message;
  if (const int rc = ParseCommon("configure", args, &format, settingsFile); rc != kExitOk)
    return rc;
  Session s;
  if (!OpenSession(s)) return kExitFailed;
  LONG index = -1;
  if (!format.empty() && format != "all") {
    const Format* f = FindByExtension(s.formats, format);
    if (f == nullptr || f->exportIndex < 0)
      return UsageError("configure", "no export format '" + format + "'");
    index = f->exportIndex;
  }
  const auto path =
      settingsFile.empty() ? DefaultSettingsPath() : std::filesystem::path(settingsFile);
  comrt::ComPtr<IStorage> storage = OpenSettings(path, true, message);
  if (!storage) {
    std::fprintf(stderr, "vximgio: %s\n", message.c_str());
    return kExitFailed;
  }
  const HRESULT hr = s.queries.exporter->ConfigureExport(nullptr, index, storage.Get());
  if (FAILED(hr)) {
    std::fprintf(stderr, "vximgio: cannot show the settings dialog (%s); it needs a terminal\n",
                 HresultText(hr).c_str());
    storage->Revert();
    return kExitFailed;
  }
  if (const HRESULT saved = storage->Commit(STGC_DEFAULT); FAILED(saved)) {
    std::fprintf(stderr, "vximgio: cannot save the settings: %s\n",
                 SettingsFailure(path, saved).c_str());
    return kExitFailed;
  }
  return kExitOk;
}

int RunSettings(const Args& args) {
  if (WantsHelp(args)) {
    std::fputs(SettingsHelpText().c_str(), stdout);
    return kExitOk;
  }
  std::string settingsFile, message;
  bool reset = false;
  if (const int rc = ParseCommon("settings", args, nullptr, settingsFile, &reset); rc != kExitOk)
    return rc;
  Session s;
  if (!OpenSession(s)) return kExitFailed;
  const auto path =
      settingsFile.empty() ? DefaultSettingsPath() : std::filesystem::path(settingsFile);
  if (reset) {
    int exitCode = kExitOk;
    if (ResetDamagedSettings(s, path, &exitCode)) return exitCode;
    return ResetReadableSettings(path);
  }
  comrt::ComPtr<IStorage> storage = OpenSettings(path, false, message);
  if (!message.empty()) {
    std::fprintf(stderr, "vximgio: %s\n", message.c_str());
    return kExitFailed;
  }
  std::printf("settings file: %s%s\n", path.c_str(), storage ? "" : " (none yet: defaults)");
  for (const Format& f : s.formats) {
    if (f.exportIndex < 0) continue;
    comrt::Bstr name(u"settings");
    comrt::ComPtr<IZUZavezExport> exporter;
    if (FAILED(s.queries.exporter->GetExportObject(name.Get(), f.exportIndex, storage.Get(),
                                                   exporter.Put()))) {
      std::printf("%-5s (cannot create the exporter)\n", f.key().c_str());
      continue;
    }
    std::printf("%-5s %s\n", f.key().c_str(), DescribeSettings(exporter.Get()).c_str());
  }
  return kExitOk;
}

int RunRegister(const Args& args, bool unregister) {
  if (WantsHelp(args)) {
    std::fputs(RegisterHelp().c_str(), stdout);
    return kExitOk;
  }
  const bool repair = !unregister && args.size() == 1 && args[0] == "--repair";
  if (!args.empty() && !repair)
    return UsageError(unregister ? "unregister" : "register", "unexpected argument " + args[0]);
  const auto module = ShippedModule();
  if (module.empty()) {
    std::fprintf(stderr, "vximgio: the module libvximgio.so was not found beside the command\n");
    return kExitFailed;
  }
  if (repair) return RepairRegistry(module);
  std::string message;
  if (!RegistryReadable(message) || !RunRegistration(module, unregister, message)) {
    std::fprintf(stderr, "vximgio: %s\n", message.c_str());
    return kExitFailed;
  }
  std::printf("%s %s\n", unregister ? "unregistered" : "registered", module.c_str());
  return kExitOk;
}

}  // namespace cli
