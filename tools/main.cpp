// vximgio: convert, inspect and configure images through the vximgio components.
#include <csignal>
#include <cstdio>
#include <exception>
#include <fstream>
#include <iostream>
#include <new>

#include "comrt/com.h"
#include "tools/commands.h"
#include "tools/help_text.h"

namespace cli {

// Turns the first argument into a sub-command and the remaining ones into its arguments, and makes
// the sub-command's result the exit status. main answers a missing command and help requests
// itself; other names go to Dispatch, which searches kCommands in order and runs the match between
// COM's initialization and release. Exceptions that escape a sub-command end in main as one line
// on standard error and kExitFailed.
int UsageError(const std::string& command, const std::string& message) {
  std::fprintf(stderr, "vximgio %s: %s\nTry `vximgio %s --help`.\n", command.c_str(),
               message.c_str(), command.c_str());
  return kExitUsage;
}

// Appends to out without clearing it, so entries already there stay; an empty list still succeeds.
bool ReadInputList(const std::string& source, std::vector<std::string>& out, std::string& message) {
  std::ifstream file;
  std::istream* in = &std::cin;
  if (source != "-") {
    file.open(source);
    if (!file) {
      message = "cannot read the list " + source;
      return false;
    }
    in = &file;
  }
  std::string line;
  while (std::getline(*in, line)) {
    // getline strips only the newline, so "a.png\r\n" would otherwise name a file ending in a
    // carriage return. Trimming first also makes a bare "\r" line count as empty below.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!line.empty()) out.push_back(line);
  }
  return true;
}

namespace {

struct Command {
  const char* name;
  int (*run)(const Args& args);
};

const Command kCommands[] = {
    {"convert", RunConvert},
    {"info", RunInfo},
    {"formats", RunFormats},
    {"configure", RunConfigure},
    {"settings", RunSettings},
    {"register", [](const Args& args) { return RunRegister(args, false); }},
    {"unregister", [](const Args& args) { return RunRegister(args, true); }},
    {"version", RunVersion},
    {"--version", RunVersion},
    {"view", RunView},
};

int Dispatch(const std::string& name, const Args& args) {
  for (const Command& command : kCommands) {
    if (name != command.name) continue;
    CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    const int rc = command.run(args);
    CoUninitialize();
    return rc;
  }
  std::fprintf(stderr, "vximgio: unknown command '%s'\n", name.c_str());
  std::fputs(MainHelp().c_str(), stderr);
  return kExitUsage;
}

}  // namespace

}  // namespace cli

int main(int argc, char** argv) {
  using namespace cli;
  // Guards argv[1] and the argv + 2 range below; with argc 2 that range is empty.
  if (argc < 2) {
    std::fputs(MainHelp().c_str(), stderr);
    return kExitUsage;
  }
  const std::string command = argv[1];
  if (command == "--help" || command == "-h" || command == "help") {
    std::fputs(MainHelp().c_str(), stdout);
    return kExitOk;
  }
  // A reader that goes away shows as a failed write, which the batch handles.
  std::signal(SIGPIPE, SIG_IGN);
  try {
    return Dispatch(command, Args(argv + 2, argv + argc));
  } catch (const std::bad_alloc&) {
    // bad_alloc derives from std::exception, so its handler must come first.
    std::fputs("vximgio: out of memory\n", stderr);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "vximgio: %s\n", e.what());
  }
  return kExitFailed;
}
