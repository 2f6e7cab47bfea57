// One table-driven reader of the command line, shared by every sub-command: each entry names
// an option, says whether it takes a value and what it does with it, and carries its help line,
// so that the parser and `--help` cannot disagree.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "tools/commands.h"

namespace cli {

// Takes an option's value (empty for a flag); answers an error message, or empty when fine.
using OptionTaker = std::function<std::string(const std::string& value)>;

struct Option {
  const char* shortName;  // "-o", or nullptr
  const char* longName;   // "--output"
  const char* valueName;  // "OUT" when the option takes a value, nullptr for a flag
  const char* help;
  OptionTaker take;
};

struct CommandLine {
  Args operands;
  bool help = false;  // -h or --help was given
};

// Reads args by the table. Options and operands may mix; "--" ends the options, "-" is an
// operand, a long option also takes its value as "--name=value". On a bad option prints the
// usage error and answers kExitUsage; otherwise kExitOk.
int ParseCommandLine(const char* command, const std::vector<Option>& table, const Args& args,
                     CommandLine& line);

// ParseCommandLine, and on -h or --help prints help(). Answers the exit code when the
// sub-command is done already (help shown, or a usage error), nothing when it goes on.
std::optional<int> ReadCommandLine(const char* command, const std::vector<Option>& table,
                                   const Args& args, const std::function<std::string()>& help,
                                   CommandLine& line);

// The options part of a help text: one line per entry.
std::string OptionsHelp(const std::vector<Option>& table);

OptionTaker SetFlag(bool& flag);
OptionTaker StoreText(std::string& into);
// A whole number from min to max.
OptionTaker StoreNumber(uint64_t& into, uint64_t min, uint64_t max);
// A byte count: a whole number with an optional K, M, G or T (powers of 1024, "KiB" and "KB"
// read alike).
OptionTaker StoreBytes(uint64_t& into);

}  // namespace cli
