// vximgio version (and --version): the command's version and the module it works with.
#include <cstdio>

#include "tools/commands.h"
#include "tools/help_text.h"
#include "tools/host_session.h"
#include "tools/option_parser.h"
#include "tools/text_escape.h"

namespace cli {

int RunVersion(const Args& args) {
  CommandLine line;
  if (auto done = ReadCommandLine(
          "version", {}, args, [&] { return VersionHelp(); }, line))
    return *done;
  if (!line.operands.empty())
    return UsageError("version", "unexpected argument " + line.operands[0]);
  std::printf("vximgio %s\n", VX_VERSION);
  if (const auto registered = RegisteredModule()) {
    std::printf("module: %s (registered)\n", ShownText(*registered).c_str());
    return kExitOk;
  }
  const auto shipped = ShippedModule();
  std::printf("module: %s (not registered yet)\n",
              shipped.empty() ? "libvximgio.so not found beside the command"
                              : ShownText(shipped.string()).c_str());
  return kExitOk;
}

}  // namespace cli
