// The help of the command and of each sub-command.
#pragma once

#include <string>

namespace cli {

std::string MainHelp();
std::string ConvertHelp();
std::string InfoHelp();
std::string FormatsHelp();
std::string ConfigureHelp();
std::string SettingsHelpText();
std::string RegisterHelp();

}  // namespace cli
