// vximgio version (and --version): the command's version and the modules it works with.
#include <cstdio>

#include "tools/commands.h"
#include "tools/help_text.h"
#include "tools/host_session.h"
#include "tools/option_parser.h"
#include "tools/text_escape.h"

namespace cli {

// A code from ReadCommandLine ends the command at once. A module that is not found is only
// reported; the exit code stays kExitOk.
int RunVersion(const Args& args) {
  CommandLine line;
  if (auto done = ReadCommandLine(
          "version", {}, args, [&] { return VersionHelp(); }, line))
    return *done;
  if (!line.operands.empty())
    return UsageError("version", "unexpected argument " + line.operands[0]);
  std::printf("vximgio %s\n", VX_VERSION);
  for (const ShippedModule& m : ShippedModules()) {
    // Registration is asked first, so a registered path is shown even if m.path is empty. A module
    // without a probe falls through to the other two cases.
    if (const auto registered = m.probe ? RegisteredPath(*m.probe) : std::nullopt) {
      std::printf("module: %s (registered)\n", ShownText(*registered).c_str());
    } else if (m.path.empty()) {
      std::printf("module: %s not found beside the command\n", m.file.c_str());
    } else {
      std::printf("module: %s (not registered yet)\n", ShownText(m.path.string()).c_str());
    }
  }
  return kExitOk;
}

}  // namespace cli
