// vximgio: convert, inspect and configure images through the vximgio components.
#include <cstdio>
#include <fstream>
#include <iostream>

#include "comrt/com.h"
#include "tools/commands.h"
#include "tools/help_text.h"

namespace cli {

int UsageError(const std::string& command, const std::string& message) {
  std::fprintf(stderr, "vximgio %s: %s\nTry `vximgio %s --help`.\n", command.c_str(),
               message.c_str(), command.c_str());
  return kExitUsage;
}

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
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!line.empty()) out.push_back(line);
  }
  return true;
}

}  // namespace cli

int main(int argc, char** argv) {
  using namespace cli;
  if (argc < 2) {
    std::fputs(MainHelp().c_str(), stderr);
    return kExitUsage;
  }
  const std::string command = argv[1];
  const Args args(argv + 2, argv + argc);
  if (command == "--help" || command == "-h" || command == "help") {
    std::fputs(MainHelp().c_str(), stdout);
    return kExitOk;
  }
  CoInitializeEx(nullptr, COINIT_MULTITHREADED);
  int rc = kExitUsage;
  if (command == "convert") {
    rc = RunConvert(args);
  } else if (command == "info") {
    rc = RunInfo(args);
  } else if (command == "formats") {
    rc = RunFormats(args);
  } else if (command == "configure") {
    rc = RunConfigure(args);
  } else if (command == "settings") {
    rc = RunSettings(args);
  } else if (command == "register") {
    rc = RunRegister(args, false);
  } else if (command == "unregister") {
    rc = RunRegister(args, true);
  } else {
    std::fprintf(stderr, "vximgio: unknown command '%s'\n", command.c_str());
    std::fputs(MainHelp().c_str(), stderr);
  }
  CoUninitialize();
  return rc;
}
