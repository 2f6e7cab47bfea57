// The formats as the two filter strings list them: display name, extensions, and the filter
// index under which each query knows the format.
#pragma once

#include <string>
#include <vector>

namespace cli {

struct FilterEntry {
  std::string name;                     // "PNG Files"
  std::vector<std::string> extensions;  // "png", lower case as registered
};

// The parts of text between sep characters (a trailing empty part is dropped).
std::vector<std::string> SplitText(const std::string& text, char sep);

// Splits a '|'-separated filter string into its display/pattern pairs.
std::vector<FilterEntry> ParseFilter(const std::string& filter);

struct Format {
  std::string name;
  std::vector<std::string> extensions;
  int importIndex = -1;  // filter index for GetImportObject (>= 1), or -1
  int exportIndex = -1;  // filter index for GetExportObject (>= 0), or -1
  std::string key() const { return extensions.empty() ? name : extensions.front(); }
};

// Merges the import string (whose first entry lists all formats) and the export string.
std::vector<Format> BuildFormatTable(const std::string& importFilter,
                                     const std::string& exportFilter);

// The format whose extensions include ext (compared without regard to ASCII case), or null.
const Format* FindByExtension(const std::vector<Format>& formats, const std::string& ext);

// The extension of a path (text after the last '.' of its file name), lower case; empty if none.
std::string ExtensionOf(const std::string& path);

std::string Lower(std::string text);

}  // namespace cli
