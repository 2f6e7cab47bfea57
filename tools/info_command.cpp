// vximgio info: format, size and alpha depth of images.
#include <cstdio>

#include "tools/commands.h"
#include "tools/format_table.h"
#include "tools/help_text.h"
#include "tools/host_session.h"
#include "tools/image_opener.h"
#include "tools/report.h"
#include "tools/text_escape.h"

namespace cli {

namespace {

std::string FailureLine(bool json, const std::string& file, const std::string& cause) {
  if (!json) return ShownText(file) + ": cannot open: " + cause;  // Error() adds "vximgio: "
  return "{\"file\":" + JsonString(file) + ",\"ok\":false,\"error\":" + JsonString(cause) + "}";
}

std::string InfoLine(bool json, const std::string& file, const OpenedImage& opened,
                     const std::string& howRead) {
  LONG width = 0, height = 0, alpha = 0;
  opened.image->GetDimensions(&width, &height);
  opened.image->GetAlphaDeep(&alpha);
  const std::string key = opened.format != nullptr ? opened.format->key() : ExtensionOf(file);
  if (json) {
    return "{\"file\":" + JsonString(file) + ",\"ok\":true,\"format\":" + JsonString(key) +
           ",\"width\":" + std::to_string(width) + ",\"height\":" + std::to_string(height) +
           ",\"alpha\":" + std::to_string(alpha) +
           (howRead.empty() ? "" : ",\"read_as\":" + JsonString(howRead)) + "}";
  }
  return ShownText(file) + ": " + (opened.format != nullptr ? opened.format->name : key) + ", " +
         std::to_string(width) + " x " + std::to_string(height) + ", alpha " +
         std::to_string(alpha) + " bits" + (howRead.empty() ? "" : "; " + howRead);
}

}  // namespace

int RunInfo(const Args& args) {
  bool json = false;
  const std::vector<Option> table = {
      {nullptr, "--json", nullptr, "one JSON object per file", SetFlag(json)}};
  CommandLine line;
  if (auto done = ReadCommandLine(
          "info", table, args, [&] { return InfoHelp(table); }, line))
    return *done;
  if (line.operands.empty()) return UsageError("info", "no files");
  Session session;
  if (!OpenSession(session)) return kExitFailed;
  Reporter reporter(line.operands.size(), false, false);
  for (const std::string& file : line.operands) {
    const OpenedImage opened = OpenImage(session.queries, session.formats, file, nullptr);
    if (!opened.image) {
      const std::string cause = LikelyCause(Step::Open, opened.hr, file);
      if (json) {
        reporter.Line(FailureLine(true, file, cause));
      } else {
        reporter.Error(FailureLine(false, file, cause));
      }
      reporter.Count(Result::Failed);
      continue;
    }
    reporter.Line(InfoLine(json, file, opened, HowItWasRead(opened, session.formats, file)));
    reporter.Count(Result::Converted);
  }
  return reporter.AnyFailed() ? kExitFailed : kExitOk;
}

}  // namespace cli
