// -r: the images under a folder, found before anything is written.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "tools/format_table.h"

namespace cli {

struct FoundFile {
  std::filesystem::path path;      // as reached from the folder given
  std::filesystem::path relative;  // below that folder
  std::string error;               // a sub-folder that could not be read, and why
  std::string leftOut;             // why an entry is not converted ("a FIFO")
};

// The files under folder whose extension an importer reads, in name order, sub-folders
// included. Folder links are not followed (they can make loops); the folder `skip` (the
// output folder, when it lies inside) and the command's own temporaries are left out. A
// sub-folder that cannot be read comes back as an entry with its error, never silently; so do,
// with leftOut saying what they are, links to folders and, under an image's name, FIFOs,
// devices, sockets and links to nothing.
std::vector<FoundFile> FindImages(const std::filesystem::path& folder,
                                  const std::vector<Format>& formats,
                                  const std::filesystem::path& skip);

}  // namespace cli
