/*
 * Parses the import and export filter strings and merges them into one table of formats.
 * ParseFilter cuts a string into name and extension pairs, and BuildFormatTable joins the pairs
 * that agree, recording each one's position as the index its query expects. The lookups then
 * compare extensions in lower case.
 */
#include "tools/format_table.h"

#include <filesystem>

namespace cli {

std::string Lower(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  }
  return text;
}

std::vector<std::string> SplitText(const std::string& text, char sep) {
  std::vector<std::string> parts;
  std::string part;
  for (char c : text) {
    if (c == sep) {
      parts.push_back(part);
      part.clear();
    } else {
      part += c;
    }
  }
  // Empty parts in the middle are kept: "a,,b," gives "a", "" and "b".
  if (!part.empty()) parts.push_back(part);
  return parts;
}

namespace {

std::vector<std::string> PatternsToExtensions(const std::string& patterns) {
  std::vector<std::string> out;
  for (const std::string& p : SplitText(patterns, ';')) {
    if (p.size() > 2 && p.compare(0, 2, "*.") == 0) out.push_back(p.substr(2));
  }
  return out;
}

// "PNG Files (*.png)" → "PNG Files".
std::string DisplayName(const std::string& text) {
  // The last " (" is the one cut at, so "Raw (old) (*.raw)" keeps "Raw (old)".
  const size_t open = text.rfind(" (");
  return open == std::string::npos ? text : text.substr(0, open);
}
}  // namespace

std::vector<FilterEntry> ParseFilter(const std::string& filter) {
  std::vector<FilterEntry> entries;
  const std::vector<std::string> parts = SplitText(filter, '|');
  // A last name without a pattern is dropped, since entries are read two parts at a time.
  for (size_t i = 0; i + 1 < parts.size(); i += 2) {
    entries.push_back({DisplayName(parts[i]), PatternsToExtensions(parts[i + 1])});
  }
  return entries;
}

std::vector<Format> BuildFormatTable(const std::string& importFilter,
                                     const std::string& exportFilter) {
  std::vector<Format> formats;
  // Name and extensions must both agree for two entries to be one format. The returned reference
  // is used at once, because the next push_back may move the elements.
  auto place = [&](const FilterEntry& entry) -> Format& {
    for (Format& f : formats) {
      if (f.name == entry.name && f.extensions == entry.extensions) return f;
    }
    formats.push_back({entry.name, entry.extensions});
    return formats.back();
  };
  const auto imports = ParseFilter(importFilter);
  // With imports "All", "BMP", "PNG" and the single export "PNG", PNG gets importIndex 2 and
  // exportIndex 0, while BMP keeps exportIndex -1.
  for (size_t i = 1; i < imports.size(); ++i) place(imports[i]).importIndex = static_cast<int>(i);
  const auto exports = ParseFilter(exportFilter);
  for (size_t i = 0; i < exports.size(); ++i) place(exports[i]).exportIndex = static_cast<int>(i);
  return formats;
}

const Format* FindByExtension(const std::vector<Format>& formats, const std::string& ext) {
  const std::string wanted = Lower(ext);
  for (const Format& f : formats) {
    for (const std::string& e : f.extensions) {
      if (Lower(e) == wanted) return &f;
    }
  }
  return nullptr;
}

std::string ExtensionOf(const std::string& path) {
  const std::string name = std::filesystem::path(path).filename().string();
  const size_t dot = name.rfind('.');
  // "a.tar.gz" gives "gz", "photo." gives an empty string, and ".png" gives "png".
  return dot == std::string::npos ? std::string() : Lower(name.substr(dot + 1));
}

}  // namespace cli
