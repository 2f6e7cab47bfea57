// vximgio configure and vximgio settings: the stored export settings.
#include <unistd.h>

#include <algorithm>
#include <cstdio>

#include "comrt/bstr.h"
#include "tools/commands.h"
#include "tools/file_repair.h"
#include "tools/format_table.h"
#include "tools/help_text.h"
#include "tools/host_session.h"
#include "tools/setting_table.h"
#include "tools/settings_list.h"
#include "tools/settings_store.h"
#include "tools/text_escape.h"

namespace cli {

namespace {

// Both commands build their --settings row here, so the flag and its FILE placeholder stay the
// same and only the help text differs.
Option SettingsFileOption(std::string& into, const char* help) {
  return {nullptr, "--settings", "FILE", help, StoreText(into)};
}

// The formats that FORMAT names ("all" or empty: every export format); false after a usage
// error for one that does not exist.
bool ChosenFormats(const char* command, const Session& s, const std::string& format,
                   std::vector<const Format*>& chosen) {
  // A negative exportIndex marks a format that cannot be exported, so it is passed over even when
  // it is named. The lookup is compared by address, which means a name selects the very entry of
  // s.formats that FindByExtension returns. The chosen pointers lead into s.formats, so the
  // session must outlive them and its list must not change meanwhile.
  for (const Format& f : s.formats) {
    if (f.exportIndex >= 0 &&
        (format.empty() || format == "all" || FindByExtension(s.formats, format) == &f))
      chosen.push_back(&f);
  }
  // Nothing chosen is the only error case, so a format that exists but cannot be exported gets the
  // same message as an unknown name.
  if (chosen.empty()) UsageError(command, "no export format '" + format + "'");
  return !chosen.empty();
}

// Every chosen format's stored record loads; otherwise says which is damaged.
bool RecordsIntact(const Session& s, const std::vector<const Format*>& chosen, IStorage* storage,
                   const SettingsFile& file) {
  // Stops at the first record that fails, so one message is printed even if several are damaged.
  // PrintSettings makes the same check but carries on to the next format.
  for (const Format* f : chosen) {
    std::string message;
    if (!CheckStoredRecord(s.queries, *f, storage, file, message)) {
      std::fprintf(stderr, "vximgio: %s\n", message.c_str());
      return false;
    }
  }
  return true;
}

// Opens an existing settings file and checks the chosen records; false after saying why.
bool OpenIntact(const Session& s, const std::vector<const Format*>& chosen,
                const SettingsFile& file, comrt::ComPtr<IStorage>& storage) {
  // On success the storage stays open in the caller's pointer. RunConfigure passes that same
  // storage on to the dialog instead of opening the file a second time.
  std::string message;
  if (!OpenSettingsToRead(file, storage, message)) {
    std::fprintf(stderr, "vximgio: %s\n", message.c_str());
    return false;
  }
  return RecordsIntact(s, chosen, storage.Get(), file);
}

int ShowDialog(const Session& s, const std::string& format, IStorage* storage,
               const SettingsFile& file) {
  // An index of -1 stands for every export format, both in the seeding loop below and in the call
  // to ConfigureExport. The lookup result is used without a null test, so ChosenFormats must have
  // accepted the name first, as RunConfigure sees to.
  LONG index = -1;
  if (!format.empty() && format != "all") index = FindByExtension(s.formats, format)->exportIndex;
  // Seeding comes before ConfigureExport so that the storage the dialog receives already holds the
  // command's defaults. Only the formats the dialog is asked for are seeded: with an index of 2,
  // just the format whose exportIndex is 2.
  for (const Format& f : s.formats) {
    if (f.exportIndex >= 0 && (index < 0 || f.exportIndex == index))
      SeedCommandDefaults(s.queries, f, storage);
  }
  // FAILED is true only for negative results, so another success code such as S_FALSE goes on to
  // the commit just as S_OK does.
  const HRESULT hr = s.queries.exporter->ConfigureExport(nullptr, index, storage);
  if (FAILED(hr)) {
    std::fprintf(stderr, "vximgio: cannot show the settings dialog (%s)\n",
                 HresultText(hr).c_str());
    // Drops the uncommitted changes, the seeded defaults among them, so that a dialog that could
    // not be shown does not alter the stored settings.
    storage->Revert();
    return kExitFailed;
  }
  // The seeds and the dialog's changes are made permanent together by this one commit, and the
  // command reports success only after it.
  if (const HRESULT saved = storage->Commit(STGC_DEFAULT); FAILED(saved)) {
    std::fprintf(stderr, "vximgio: cannot save the settings: %s\n",
                 SettingsFailure(file.path, saved).c_str());
    return kExitFailed;
  }
  return kExitOk;
}

}  // namespace

// Checks run from the cheapest to the one that needs a person: arguments, session, format name,
// stored records, terminal, and last the dialog. A wrong argument or format name ends with the
// usage exit code, a later problem with kExitFailed.
int RunConfigure(const Args& args) {
  std::string settingsFile;
  const std::vector<Option> table = {
      SettingsFileOption(settingsFile, "the settings file (made when missing)")};
  CommandLine line;
  // A value in done means the run ends here with that exit code; without one, line holds the
  // operands and the work goes on.
  if (auto done = ReadCommandLine(
          "configure", table, args, [&] { return ConfigureHelp(table); }, line))
    return *done;
  if (line.operands.size() > 1)
    return UsageError("configure", "unexpected argument " + line.operands[1]);
  // An empty string stands for no operand, which ChosenFormats and ShowDialog both take to mean
  // every export format, the same as "all".
  const std::string format = line.operands.empty() ? std::string() : line.operands[0];
  Session s;
  if (!OpenSession(s)) return kExitFailed;
  std::vector<const Format*> chosen;
  if (!ChosenFormats("configure", s, format, chosen)) return kExitUsage;
  const SettingsFile file = ChooseSettingsFile(settingsFile);
  comrt::ComPtr<IStorage> storage;
  std::string message;
  // A damaged record is named before anything else, terminal or not.
  std::error_code ec;
  // The error_code form does not throw on a file system error but answers false, so such a path is
  // handled like a missing file. A missing file is not created yet: that waits until the terminal
  // check has passed, so a refused run leaves no new file behind.
  if (std::filesystem::exists(file.path, ec) && !OpenIntact(s, chosen, file, storage))
    return kExitFailed;
  // Both ends must be a terminal, so redirecting either input or output is enough to refuse.
  if (!::isatty(STDIN_FILENO) || !::isatty(STDOUT_FILENO)) {
    std::fputs(
        "vximgio: configure shows a dialog and needs a terminal on standard input and "
        "output\n",
        stderr);
    return kExitFailed;
  }
  // The storage is already set when an existing file was opened above; opening for writing is left
  // for the case where there is none yet.
  if (!storage && !OpenSettingsToWrite(file, storage, message)) {
    std::fprintf(stderr, "vximgio: %s\n", message.c_str());
    return kExitFailed;
  }
  return ShowDialog(s, format, storage.Get(), file);
}

namespace {

// Prints one line per export format and does not stop at a bad one. With one damaged record among
// five formats, the other four are still shown, and rc makes the command end with kExitFailed.
int PrintSettings(const Session& s, const SettingsFile& file) {
  comrt::ComPtr<IStorage> storage;
  std::string message;
  if (!OpenSettingsToRead(file, storage, message)) {
    std::fprintf(stderr, "vximgio: %s\n", message.c_str());
    return kExitFailed;
  }
  // A successful open can leave the storage null, which means there is no file yet. The loop below
  // then runs with a null storage and shows defaults.
  std::printf("settings file: %s%s\n", ShownText(file.path.string()).c_str(),
              storage ? "" : " (none yet: defaults)");
  int rc = kExitOk;
  for (const Format& f : s.formats) {
    if (f.exportIndex < 0) continue;
    // The short mark goes to standard output to keep the format's place in the list, while the
    // reason goes to standard error.
    if (!CheckStoredRecord(s.queries, f, storage.Get(), file, message)) {
      std::printf("%-5s (damaged)\n", f.key().c_str());
      std::fprintf(stderr, "vximgio: %s\n", message.c_str());
      rc = kExitFailed;
      continue;
    }
    comrt::Bstr name(u"settings");
    comrt::ComPtr<IZUZavezExport> exporter;
    if (FAILED(s.queries.exporter->GetExportObject(name.Get(), f.exportIndex, storage.Get(),
                                                   exporter.Put()))) {
      std::printf("%-5s (cannot create the exporter)\n", f.key().c_str());
      rc = kExitFailed;
      continue;
    }
    // Has to come before the values are read: otherwise a format with nothing stored would be
    // listed with its exporter's own defaults instead of those the command uses.
    ApplyCommandDefaultsUnlessStored(storage.Get(), exporter.Get());
    // An exporter that describes nothing and one that describes an empty list are told apart, so
    // entries() alone is not enough to choose the text.
    const SettingTable table = SettingTable::Of(exporter.Get());
    const std::string shown = !table.described()        ? "(no settings described)"
                              : table.entries().empty() ? "(no settings)"
                                                        : table.Describe(exporter.Get());
    std::printf("%-5s %s\n", f.key().c_str(), shown.c_str());
  }
  return rc;
}

// The settings file for --reset: an existing one, or none when the default is missing.
bool OpenForReset(const SettingsFile& file, comrt::ComPtr<IStorage>& storage) {
  std::string message;
  if (!OpenSettingsToRead(file, storage, message)) {
    std::fprintf(stderr, "vximgio: %s\n", message.c_str());
    return false;
  }
  return true;
}

int ResetSettings(const Session& s, const SettingsFile& file,
                  const std::vector<const Format*>& chosen) {
  comrt::ComPtr<IStorage> storage;
  if (!OpenForReset(file, storage)) return kExitFailed;
  const std::string where = ShownText(file.path.string());
  // No storage is a success here, not an error: there is nothing to remove, and no file is made
  // just to hold defaults.
  if (!storage) {
    std::printf("nothing is stored in %s: every format has its defaults\n", where.c_str());
    return kExitOk;
  }
  // All removals share the single commit below, so a reset is all or nothing. If the third format
  // fails, the Revert also brings back the records of the first two.
  for (const Format* f : chosen) {
    if (FAILED(RemoveStoredRecord(s.queries, *f, storage.Get()))) {
      std::fprintf(stderr, "vximgio: cannot reset the %s settings in %s\n", f->key().c_str(),
                   where.c_str());
      storage->Revert();
      return kExitFailed;
    }
  }
  if (FAILED(storage->Commit(STGC_DEFAULT))) {
    std::fprintf(stderr, "vximgio: cannot save the settings in %s\n", where.c_str());
    return kExitFailed;
  }
  // Reported in a second loop, after the commit, so that no format is announced as reset before
  // the change is saved.
  for (const Format* f : chosen)
    std::printf("%s: the defaults again in %s\n", f->key().c_str(), where.c_str());
  return kExitOk;
}

// --describe, --markdown, --man: what every format's exporter describes, whatever is stored.
int PrintDescriptions(const Session& s, bool markdown, bool man) {
  // RunSettings lets at most one of the list flags through, so when markdown and man are both
  // false the request was --describe.
  const std::vector<FormatSettings> formats = DescribeFormats(s);
  const std::string text = markdown ? SettingsMarkdown(formats)
                           : man    ? SettingsMan(formats)
                                    : SettingsText(formats);
  std::fputs(text.c_str(), stdout);
  return kExitOk;
}

}  // namespace

// One command with three jobs: printing a list of what can be set, showing what is stored, or
// resetting it. The flags are checked for conflicts before the session is opened, so a usage error
// does not depend on the modules.
int RunSettings(const Args& args) {
  std::string settingsFile;
  bool reset = false;
  bool describe = false;
  bool markdown = false;
  bool man = false;
  const std::vector<Option> table = {
      SettingsFileOption(settingsFile, "the settings file (it must exist)"),
      {nullptr, "--reset", nullptr,
       "restore the defaults of FORMAT (an export format's extension, or all)", SetFlag(reset)},
      {nullptr, "--describe", nullptr,
       "list the keys each export format takes, with their values and defaults", SetFlag(describe)},
      {nullptr, "--markdown", nullptr, "the same list as a Markdown table (the README's)",
       SetFlag(markdown)},
      {nullptr, "--man", nullptr, "the same list as the man page's SETTINGS section",
       SetFlag(man)}};
  CommandLine line;
  if (auto done = ReadCommandLine(
          "settings", table, args, [&] { return SettingsHelpText(table); }, line))
    return *done;
  // Counts the list flags. --describe with --man gives 2 and is refused; --man with --reset gives
  // 1 but is refused by the second half, since a list has no use for a settings file.
  const int lists = int{describe} + int{markdown} + int{man};
  if (lists > 1 || (lists == 1 && (reset || !settingsFile.empty())))
    return UsageError("settings", "--describe, --markdown and --man go alone");
  // FORMAT is accepted only together with --reset, so "settings png" is an error while "settings
  // --reset png" is not.
  if (line.operands.size() > (reset ? 1u : 0u))
    return UsageError("settings", "unexpected argument " + line.operands.back());
  Session s;
  if (!OpenSession(s)) return kExitFailed;
  // Answered before a settings file is chosen, because the lists do not depend on one.
  if (lists == 1) return PrintDescriptions(s, markdown, man);
  const SettingsFile file = ChooseSettingsFile(settingsFile);
  if (!reset) return PrintSettings(s, file);
  // A file that SQLite finds damaged goes aside whole, whichever formats were named.
  if (int exitCode = kExitOk; ResetDamagedSettings(s, file.path, &exitCode)) return exitCode;
  std::vector<const Format*> chosen;
  if (!ChosenFormats("settings", s, line.operands.empty() ? "" : line.operands[0], chosen))
    return kExitUsage;
  return ResetSettings(s, file, chosen);
}

// Serves both commands. --repair enters the option table only for register, so unregister neither
// lists nor accepts it.
int RunRegister(const Args& args, bool unregister) {
  const char* command = unregister ? "unregister" : "register";
  bool repair = false;
  std::vector<Option> table;
  if (!unregister) {
    table.push_back({nullptr, "--repair", nullptr,
                     "move a damaged registry aside and register into a fresh one",
                     SetFlag(repair)});
  }
  CommandLine line;
  if (auto done = ReadCommandLine(
          command, table, args, [&] { return RegisterHelp(); }, line))
    return *done;
  if (!line.operands.empty()) return UsageError(command, "unexpected argument " + line.operands[0]);
  std::vector<ShippedModule> modules = ShippedModules();
  // The first entry is the main module, without which nothing can be done. An empty path marks a
  // module that was not found.
  if (modules.empty() || modules.front().path.empty()) {
    std::fprintf(stderr, "vximgio: the module libvximgio.so was not found beside the command\n");
    return kExitFailed;
  }
  std::vector<std::filesystem::path> paths;
  // Any other module that was not found is skipped without a message, so a partial installation
  // can still be registered.
  for (const ShippedModule& m : modules) {
    if (!m.path.empty()) paths.push_back(m.path);
  }
  // Has to come before the readability check below, which would turn away the damaged registry
  // that a repair is meant for.
  if (repair) return RepairRegistry(paths);
  std::string message;
  if (!RegistryReadable(message)) {
    std::fprintf(stderr, "vximgio: %s\n", message.c_str());
    return kExitFailed;
  }
  // The format modules go before the module they join, and come back after it.
  if (unregister) std::reverse(paths.begin(), paths.end());
  // Stops at the first failure and does not undo the modules already handled. Each success is
  // printed at once, so the output shows how far the run got.
  for (const std::filesystem::path& path : paths) {
    if (!RunRegistration(path, unregister, message)) {
      std::fprintf(stderr, "vximgio: %s\n", message.c_str());
      return kExitFailed;
    }
    std::printf("%s %s\n", unregister ? "unregistered" : "registered", path.c_str());
  }
  return kExitOk;
}

}  // namespace cli
