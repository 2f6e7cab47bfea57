// The help of the command and of each sub-command; the options part comes from the
// sub-command's own option table.
#pragma once

#include <string>
#include <vector>

#include "tools/option_parser.h"

namespace cli {

std::string MainHelp();
std::string ConvertHelp();
std::string InfoHelp(const std::vector<Option>& options);
std::string FormatsHelp(const std::vector<Option>& options);
std::string ConfigureHelp(const std::vector<Option>& options);
std::string SettingsHelpText(const std::vector<Option>& options);
std::string RegisterHelp();
std::string VersionHelp();
std::string ViewHelp(const std::vector<Option>& options);

}  // namespace cli
