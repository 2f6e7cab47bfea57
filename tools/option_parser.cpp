/*
 * Turns the arguments of a sub-command into operands and stored option values, and builds the
 * options help from the same table. ReadCommandLine runs ParseCommandLine, which walks the
 * arguments from left to right and gives options to TakeOption; that looks up the entry and calls
 * its taker. The takers made by SetFlag, StoreText, StoreNumber and StoreBytes write through
 * references, so the variables they were made with must outlive the table. What was stored before
 * a usage error stays stored.
 */
#include "tools/option_parser.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <sstream>

namespace cli {

namespace {

const Option* Find(const std::vector<Option>& table, const std::string& name) {
  for (const Option& option : table) {
    if ((option.shortName != nullptr && name == option.shortName) || name == option.longName)
      return &option;
  }
  return nullptr;
}

bool IsOption(const std::string& arg) { return arg.size() > 1 && arg[0] == '-'; }

// Takes one option at args[i] (and its value), moving i past what it used.
int TakeOption(const char* command, const std::vector<Option>& table, const Args& args, size_t& i) {
  std::string name = args[i];
  std::string value;
  bool inlineValue = false;
  // A long option is split at its first '=': "--output=a=b" gives the name "--output" and the
  // value "a=b". "-o=x" is not split and is looked up whole.
  if (const size_t eq = name.find('='); name.rfind("--", 0) == 0 && eq != std::string::npos) {
    value = name.substr(eq + 1);
    name.resize(eq);
    inlineValue = true;
  }
  const Option* option = Find(table, name);
  if (option == nullptr) return UsageError(command, "unknown option " + name);
  if (option->valueName == nullptr && inlineValue)
    return UsageError(command, name + " takes no value");
  if (option->valueName != nullptr && !inlineValue) {
    if (i + 1 >= args.size())
      return UsageError(command, name + " needs " + std::string(option->valueName));
    // The next argument is the value whatever it looks like, even "--". i stays on it, and the
    // caller's ++i then steps past.
    value = args[++i];
  }
  const std::string error = option->take(value);
  return error.empty() ? kExitOk : UsageError(command, name + ": " + error);
}

}  // namespace

int ParseCommandLine(const char* command, const std::vector<Option>& table, const Args& args,
                     CommandLine& line) {
  // Help is looked for in a pass of its own, so it wins over a bad option before it, and no option
  // is taken and no operand stored.
  for (const std::string& arg : args) {
    if (arg == "--") break;
    if (arg == "-h" || arg == "--help") {
      line.help = true;
      return kExitOk;
    }
  }
  bool optionsEnded = false;
  for (size_t i = 0; i < args.size(); ++i) {
    if (optionsEnded || !IsOption(args[i])) {
      line.operands.push_back(args[i]);
    } else if (args[i] == "--") {
      optionsEnded = true;
    } else if (const int rc = TakeOption(command, table, args, i); rc != kExitOk) {
      return rc;
    }
  }
  return kExitOk;
}

std::optional<int> ReadCommandLine(const char* command, const std::vector<Option>& table,
                                   const Args& args, const std::function<std::string()>& help,
                                   CommandLine& line) {
  // A filled result ends the sub-command even when it holds kExitOk, so callers must test the
  // optional, not the number.
  if (const int rc = ParseCommandLine(command, table, args, line); rc != kExitOk) return rc;
  if (!line.help) return std::nullopt;
  std::fputs(help().c_str(), stdout);
  return kExitOk;
}

namespace {

// text broken into lines of at most width columns, every line after the first indented.
std::string Wrapped(const std::string& text, size_t indent, size_t width) {
  std::string out;
  size_t column = indent;
  std::istringstream words(text);
  for (std::string word; words >> word;) {
    // A word too long for the width stays whole on a line of its own; testing column > indent
    // keeps an empty line from coming before it.
    if (column > indent && column + 1 + word.size() > width) {
      out += "\n" + std::string(indent, ' ');
      column = indent;
    } else if (column > indent) {
      out += ' ';
      ++column;
    }
    out += word;
    column += word.size();
  }
  return out;
}

}  // namespace

std::string OptionsHelp(const std::vector<Option>& table) {
  constexpr size_t kIndent = 26;
  std::string text;
  for (const Option& option : table) {
    std::string names = option.shortName != nullptr
                            ? std::string("  ") + option.shortName + ", " + option.longName
                            : std::string("      ") + option.longName;
    if (option.valueName != nullptr) names += std::string(" ") + option.valueName;
    // "  -o, --output OUT" has 18 characters and is padded to 26. Names of 30 characters become
    // 32, keeping two spaces, and their help then wraps at column 32.
    names.resize(std::max(names.size() + 2, kIndent), ' ');
    text += names + Wrapped(option.help, names.size(), 90) + "\n";
  }
  return text;
}

OptionTaker SetFlag(bool& flag) {
  return [&flag](const std::string&) {
    flag = true;
    return std::string();
  };
}

OptionTaker StoreText(std::string& into) {
  return [&into](const std::string& value) {
    into = value;
    return value.empty() ? std::string("needs a value") : std::string();
  };
}

namespace {

bool ParseWhole(const std::string& text, uint64_t& value, size_t& used) {
  // strtoull would itself accept leading spaces and a sign, turning "-1" into a huge number, so
  // the first character must be a digit.
  if (text.empty() || text[0] < '0' || text[0] > '9') return false;
  errno = 0;
  char* end = nullptr;
  value = std::strtoull(text.c_str(), &end, 10);
  used = static_cast<size_t>(end - text.c_str());
  return errno == 0;
}

// 0 for no unit, 10 for K, KB or KiB (any case), 20 for M..., -1 for anything else.
int UnitShift(const std::string& unit) {
  if (unit.empty()) return 0;
  static const std::string kLetters = "KMGT";
  const size_t at =
      kLetters.find(static_cast<char>(std::toupper(static_cast<unsigned char>(unit[0]))));
  const std::string tail = unit.substr(1);
  // "kB" and "KiB" pass, "kb" does not: only the first letter may be in either case. G is at 2,
  // which gives 10 * 3 = 30.
  if (at == std::string::npos || !(tail.empty() || tail == "B" || tail == "iB")) return -1;
  return 10 * static_cast<int>(at + 1);
}

}  // namespace

OptionTaker StoreNumber(uint64_t& into, uint64_t min, uint64_t max) {
  return [&into, min, max](const std::string& value) {
    uint64_t n = 0;
    size_t used = 0;
    if (!ParseWhole(value, n, used) || used != value.size() || n < min || n > max)
      return "takes a whole number from " + std::to_string(min) + " to " + std::to_string(max);
    into = n;
    return std::string();
  };
}

OptionTaker StoreBytes(uint64_t& into) {
  return [&into](const std::string& value) {
    uint64_t n = 0;
    size_t used = 0;
    const int shift = ParseWhole(value, n, used) ? UnitShift(value.substr(used)) : -1;
    if (shift < 0) return std::string("takes a byte count such as 4000000000, 512M or 2G");
    // Checked before the shift, which would drop the high bits: for T the limit is 16777215, so
    // 16777216T, exactly 2^64, is refused.
    if (shift > 0 && n > (UINT64_MAX >> shift)) return std::string("is too large");
    into = n << shift;
    return std::string();
  };
}

}  // namespace cli
