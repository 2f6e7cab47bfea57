// vximgio version (and --version): the command's version and the modules it works with.
#include <cstdio>

#include "tools/commands.h"
#include "tools/help_text.h"
#include "tools/host_session.h"
#include "tools/module_registration.h"
#include "tools/option_parser.h"
#include "tools/text_escape.h"

namespace cli {

namespace {

// The module in use and, when the registry names another copy's, this command's beside it.
std::string ModuleLine(const ModuleView& v) {
  const std::string ours = ShownText(v.shipped.path.string());
  if (v.registered) {
    const std::string registered = ShownText(*v.registered);
    if (!v.registeredExists)
      return registered + " (registered, but the file is gone" +
             (v.shipped.path.empty() ? std::string(")") : "; this command's is " + ours + ")");
    if (v.shipped.path.empty() || v.RegisteredIsShipped()) return registered + " (registered)";
    return registered + " (registered, another copy's; this command's is " + ours + ")";
  }
  if (v.shipped.path.empty()) return v.shipped.file + " not found beside the command";
  if (v.record != comrt::ModuleState::Unknown)
    return ours + " (unregistered; `vximgio register` registers it)";
  return ours + " (not registered yet)";
}

}  // namespace

int RunVersion(const Args& args) {
  CommandLine line;
  if (auto done = ReadCommandLine(
          "version", {}, args, [&] { return VersionHelp(); }, line))
    return *done;
  if (!line.operands.empty())
    return UsageError("version", "unexpected argument " + line.operands[0]);
  std::printf("vximgio %s\n", VX_VERSION);
  for (const ModuleView& v : ViewModules()) std::printf("module: %s\n", ModuleLine(v).c_str());
  return kExitOk;
}

}  // namespace cli
