/*
 * Opens an image by trying importers in turn and records which one took it. OpenImage goes from
 * the forced format, or the extension's importer, to a search through the other formats;
 * HowItWasRead then puts a match found by that search into words. The format pointer in the result
 * points into the caller's table or at the forced format, so these must outlive it.
 */
#include "tools/image_opener.h"

#include <sys/stat.h>

#include "comrt/bstr.h"

namespace cli {

namespace {

HRESULT TryImporter(const Queries& queries, const std::u16string& name, LONG index,
                    comrt::ComPtr<IZUZavezImport>& image) {
  comrt::Bstr text(name);
  image.Reset();
  return queries.import->GetImportObject(text.Get(), index, image.Put());
}

bool IsReadableFile(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

}  // namespace

OpenedImage OpenImage(const Queries& queries, const std::vector<Format>& formats,
                      const std::string& path, const Format* forced) {
  OpenedImage opened;
  const std::u16string name = ToWide(path);
  if (forced != nullptr) {
    opened.hr = TryImporter(queries, name, forced->importIndex, opened.image);
    if (SUCCEEDED(opened.hr)) opened.format = forced;
    return opened;
  }
  const Format* named = FindByExtension(formats, ExtensionOf(path));
  opened.hr = TryImporter(queries, name, 0, opened.image);  // the module picks by extension
  if (SUCCEEDED(opened.hr)) {
    opened.format = named;
    return opened;
  }
  // A missing file or a directory would be refused by each importer in turn, so the search is
  // skipped and hr keeps the first answer.
  if (!IsReadableFile(path)) return opened;
  for (const Format& format : formats) {
    // Indexes below 1 name no single importer, 0 being the choice by extension, and the named
    // format has already had its turn.
    if (format.importIndex < 1 || &format == named) continue;
    if (SUCCEEDED(TryImporter(queries, name, format.importIndex, opened.image))) {
      opened.format = &format;
      opened.byContent = true;
      return opened;
    }
  }
  // Callers test image to see whether the file opened, so nothing of the last failed attempt may
  // stay in it.
  opened.image.Reset();
  return opened;
}

std::string HowItWasRead(const OpenedImage& opened, const std::vector<Format>& formats,
                         const std::string& path) {
  if (!opened.byContent || opened.format == nullptr) return {};
  std::string text = "read by its content as " + opened.format->key();
  const Format* named = FindByExtension(formats, ExtensionOf(path));
  text += named != nullptr ? " (its extension says " + named->key() + ")"
                           : " (its name has no extension of a known format)";
  return text;
}

}  // namespace cli
