// Opening an input as the importers see it: by its extension first, and when that importer
// refuses it (or there is no extension the module knows), by its content, trying the other
// registered importers, whose creation reads only the header.
#pragma once

#include <string>
#include <vector>

#include "comrt/com_ptr.h"
#include "tools/format_table.h"
#include "tools/host_session.h"

namespace cli {

struct OpenedImage {
  comrt::ComPtr<IZUZavezImport> image;  // empty when no importer took the file
  const Format* format = nullptr;       // the format that read it, when known
  bool byContent = false;               // read by another format than its extension names
  HRESULT hr = E_FAIL;                  // the extension's importer's answer
};

// path: the file system bytes of the name. forced: the format to read it as ("png:-"), or null.
OpenedImage OpenImage(const Queries& queries, const std::vector<Format>& formats,
                      const std::string& path, const Format* forced);

// "read as PNG Files by its content (its extension says JPEG Files)" and the like.
std::string HowItWasRead(const OpenedImage& opened, const std::vector<Format>& formats,
                         const std::string& path);

}  // namespace cli
