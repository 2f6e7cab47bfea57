// vximgio formats: the registered formats as a table, or the raw filter strings.
#include <cstdio>

#include "tools/commands.h"
#include "tools/format_table.h"
#include "tools/help_text.h"
#include "tools/host_session.h"
#include "tools/settings_list.h"

namespace cli {

namespace {
// Fills with spaces on the right up to width bytes; a longer text is returned uncut and pushes the
// columns after it to the right.
std::string Pad(std::string text, size_t width) {
  if (text.size() < width) text.resize(width, ' ');
  return text;
}

// The comma goes in only once out has text, so {"jpg", "jpeg"} gives "jpg, jpeg" and an empty list
// gives an empty string.
std::string Join(const std::vector<std::string>& items) {
  std::string out;
  for (const auto& item : items) out += (out.empty() ? "" : ", ") + item;
  return out;
}
}  // namespace

int RunFormats(const Args& args) {
  bool raw = false;
  bool man = false;
  const std::vector<Option> table = {
      {nullptr, "--raw", nullptr, "print the two file-dialog filter strings themselves",
       SetFlag(raw)},
      {nullptr, "--man", nullptr, "print the export formats as the man page's -t entry names them",
       SetFlag(man)}};
  CommandLine line;
  if (auto done = ReadCommandLine(
          "formats", table, args, [&] { return FormatsHelp(table); }, line))
    return *done;
  // Both usage checks come before OpenSession, so a mistyped call leaves the registry alone.
  if (!line.operands.empty()) return UsageError("formats", "unknown argument " + line.operands[0]);
  if (raw && man) return UsageError("formats", "--raw and --man exclude each other");
  Session session;
  if (!OpenSession(session)) return kExitFailed;
  if (man) {
    std::fputs(OutputFormatsMan(session).c_str(), stdout);
    return kExitOk;
  }
  if (raw) {
    // Both strings are printed even when a query failed to give one; the exit status then reports
    // it.
    std::printf("import: %s\nexport: %s\n", session.importFilter.c_str(),
                session.exportFilter.c_str());
    return session.filtersRead ? kExitOk : kExitFailed;
  }
  std::printf("%s%s%s%s%s\n", Pad("FORMAT", 8).c_str(), Pad("IMPORT", 8).c_str(),
              Pad("EXPORT", 8).c_str(), Pad("EXTENSIONS", 14).c_str(), "NAME");
  // A negative index means the format is missing from that direction's list, shown as a dash.
  for (const Format& f : session.formats) {
    std::printf("%s%s%s%s%s\n", Pad(f.key(), 8).c_str(),
                Pad(f.importIndex >= 0 ? "yes" : "-", 8).c_str(),
                Pad(f.exportIndex >= 0 ? "yes" : "-", 8).c_str(),
                Pad(Join(f.extensions), 14).c_str(), f.name.c_str());
  }
  return kExitOk;
}

}  // namespace cli
