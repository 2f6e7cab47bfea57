// vximgio info: format, size and alpha depth of images.
#include <cstdio>

#include "comrt/bstr.h"
#include "tools/commands.h"
#include "tools/format_table.h"
#include "tools/help_text.h"
#include "tools/host_session.h"
#include "tools/report.h"

namespace cli {

int RunInfo(const Args& args) {
  bool json = false;
  std::vector<std::string> files;
  for (const std::string& a : args) {
    if (a == "--help" || a == "-h") {
      std::fputs(InfoHelp().c_str(), stdout);
      return kExitOk;
    }
    if (a == "--json") {
      json = true;
    } else if (!a.empty() && a[0] == '-' && a != "-") {
      return UsageError("info", "unknown option " + a);
    } else {
      files.push_back(a);
    }
  }
  if (files.empty()) return UsageError("info", "no files");
  Session session;
  if (!OpenSession(session)) return kExitFailed;
  const Queries& queries = session.queries;
  const std::vector<Format>& formats = session.formats;

  Reporter reporter(files.size(), false);
  bool failed = false;
  for (const std::string& file : files) {
    comrt::Bstr name(ToWide(file));
    comrt::ComPtr<IZUZavezImport> image;
    const HRESULT hr = queries.import->GetImportObject(name.Get(), 0, image.Put());
    const Format* format = FindByExtension(formats, ExtensionOf(file));
    if (FAILED(hr)) {
      failed = true;
      const std::string cause = LikelyCause(Step::Open, hr, file);
      if (json) {
        reporter.Line("{\"file\":" + JsonString(file) +
                      ",\"ok\":false,\"error\":" + JsonString(cause) + "}");
      } else {
        reporter.Error(file + ": cannot open: " + cause);
      }
      continue;
    }
    LONG width = 0, height = 0, alpha = 0;
    image->GetDimensions(&width, &height);
    image->GetAlphaDeep(&alpha);
    const std::string key = format != nullptr ? format->key() : ExtensionOf(file);
    if (json) {
      reporter.Line("{\"file\":" + JsonString(file) + ",\"ok\":true,\"format\":" + JsonString(key) +
                    ",\"width\":" + std::to_string(width) + ",\"height\":" +
                    std::to_string(height) + ",\"alpha\":" + std::to_string(alpha) + "}");
    } else {
      reporter.Line(file + ": " + (format != nullptr ? format->name : key) + ", " +
                    std::to_string(width) + " x " + std::to_string(height) + ", alpha " +
                    std::to_string(alpha) + " bits");
    }
  }
  return failed ? kExitFailed : kExitOk;
}

}  // namespace cli
