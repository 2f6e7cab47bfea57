// The sub-commands. Each takes the arguments after its name and returns the exit code:
// 0 when every file succeeded, 1 when any failed, 2 for a usage error.
#pragma once

#include <string>
#include <vector>

namespace cli {

using Args = std::vector<std::string>;

constexpr int kExitOk = 0;
constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;

int RunConvert(const Args& args);
int RunInfo(const Args& args);
int RunFormats(const Args& args);
int RunConfigure(const Args& args);
int RunSettings(const Args& args);
int RunRegister(const Args& args, bool unregister);
int RunVersion(const Args& args);
int RunView(const Args& args);

// Prints "vximgio: message" and the hint to use --help; returns kExitUsage.
int UsageError(const std::string& command, const std::string& message);

// Reads input names from a list file ("-" for standard input), one per line.
bool ReadInputList(const std::string& source, std::vector<std::string>& out, std::string& message);

}  // namespace cli
