// Images through pipes. The importers and exporters work on named files, so standard input is
// first copied into a private temporary file, and an image for standard output is written to
// one and then copied out.
#pragma once

#include <filesystem>
#include <string>

#include "tools/private_folder.h"

namespace cli {

// $TMPDIR, else /tmp.
std::filesystem::path TemporaryFolder();

// Copies all of standard input into a new private file; false with the reason.
bool SpoolStandardInput(PrivateFolder& spool, std::string& message);

// Copies the spool's file to standard output; false with the reason.
bool CopyToStandardOutput(const PrivateFolder& spool, std::string& message);

}  // namespace cli
