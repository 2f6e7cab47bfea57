/*
 * Lists the image files under a folder by walking it depth first, each folder's entries sorted by
 * name. FindImages notes the identity of the folder to skip, then Visit calls itself for
 * sub-folders and appends to one shared list. Problems go into that same list as entries with a
 * reason, so callers must check error and leftOut before treating an entry as an image.
 */
#include "tools/folder_walk.h"

#include <sys/stat.h>

#include <algorithm>
#include <system_error>

namespace cli {

namespace fs = std::filesystem;

namespace {

struct Walk {
  explicit Walk(const std::vector<Format>& known) : formats(known) {}
  // Held by reference, so the table must outlive the walk.
  const std::vector<Format>& formats;
  dev_t skipDevice = 0;
  ino_t skipInode = 0;
  bool haveSkip = false;
  std::vector<FoundFile> found;

  bool IsSkipped(const fs::path& dir) const {
    // Compared by device and inode, so the folder is recognised however its path is spelled.
    struct stat st {};
    return haveSkip && ::stat(dir.c_str(), &st) == 0 && st.st_dev == skipDevice &&
           st.st_ino == skipInode;
  }

  bool Readable(const fs::path& file) const {
    const Format* format = FindByExtension(formats, ExtensionOf(file.string()));
    return format != nullptr && format->importIndex >= 1;
  }

  void Visit(const fs::path& dir, const fs::path& relative);
  const char* WhatIsLeftOut(const fs::directory_entry& entry) const;
};

void Walk::Visit(const fs::path& dir, const fs::path& relative) {
  std::error_code ec;
  std::vector<fs::directory_entry> entries;
  // The whole folder is read before any descent, so it can be sorted. An error partway discards
  // the entries read so far and leaves one error entry for the folder.
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec))
    entries.push_back(*it);
  if (ec) {
    found.push_back({dir, relative, ec.message(), {}});
    return;
  }
  std::sort(entries.begin(), entries.end(),
            [](const auto& a, const auto& b) { return a.path().filename() < b.path().filename(); });
  for (const fs::directory_entry& entry : entries) {
    const fs::path name = entry.path().filename();
    if (name.string().rfind(".vximgio-", 0) == 0) continue;  // a temporary of ours
    std::error_code statusError;
    // is_directory follows links, hence the second test; a link to a folder falls through to
    // WhatIsLeftOut.
    if (entry.is_directory(statusError) && !entry.is_symlink(statusError)) {
      if (!IsSkipped(entry.path())) Visit(entry.path(), relative / name);
    } else if (entry.is_regular_file(statusError) && Readable(entry.path())) {
      found.push_back({entry.path(), relative / name, {}, {}});
    } else if (const char* what = WhatIsLeftOut(entry)) {
      found.push_back({entry.path(), relative / name, {}, what});
    }
  }
}

// What an entry that is neither a folder walked nor an image file read is, when it is worth
// saying: a link to a folder, or under an image's name something that is no file.
const char* Walk::WhatIsLeftOut(const fs::directory_entry& entry) const {
  struct stat link {};
  struct stat target {};
  if (::lstat(entry.path().c_str(), &link) != 0) return nullptr;
  const bool linked = S_ISLNK(link.st_mode);
  const bool reaches = ::stat(entry.path().c_str(), &target) == 0;
  if (linked && reaches && S_ISDIR(target.st_mode)) return "a link to a folder (not followed)";
  if (!Readable(entry.path())) return nullptr;
  if (linked && !reaches) return "a link to nothing";
  // A link is described by what it leads to, so a link to a FIFO is called a FIFO.
  const mode_t type = (reaches ? target : link).st_mode;
  if (S_ISFIFO(type)) return "a FIFO";
  if (S_ISCHR(type) || S_ISBLK(type)) return "a device";
  if (S_ISSOCK(type)) return "a socket";
  return nullptr;
}

}  // namespace

std::vector<FoundFile> FindImages(const fs::path& folder, const std::vector<Format>& formats,
                                  const fs::path& skip) {
  Walk walk(formats);
  struct stat st {};
  // A skip folder that does not exist yet cannot be met in the walk, so nothing is skipped.
  if (!skip.empty() && ::stat(skip.c_str(), &st) == 0) {
    walk.haveSkip = true;
    walk.skipDevice = st.st_dev;
    walk.skipInode = st.st_ino;
  }
  // The starting folder itself is not compared with skip; only those below it are.
  walk.Visit(folder, {});
  return walk.found;
}

}  // namespace cli
