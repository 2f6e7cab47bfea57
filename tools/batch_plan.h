// The plan of a batch: every input with its output name, worked out before anything is written,
// so that two inputs can never race for one output and a wrong combination writes nothing.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "tools/convert_options.h"
#include "tools/format_table.h"

namespace cli {

enum class Action { Convert, Skip, Fail };

struct Job {
  std::string name;                // the input as given ("-" or "png:-" for standard input)
  std::string path;                // what to open; the spool file for standard input
  std::filesystem::path output;    // empty for standard output
  const Format* readAs = nullptr;  // the format an input "FMT:-" names; null: by its content
  Action action = Action::Convert;
  bool outputExists = false;
  bool makeFolder = false;     // the output's folder is made when missing (-d)
  bool replaceEmpty = false;   // --skip-existing found an empty file there: it is replaced
  bool outputFailure = false;  // Action::Fail for the output, not the input
  std::string failure;         // why it cannot be done, for Action::Fail
};

struct Plan {
  const Format* format = nullptr;  // what every output is written as
  std::vector<Job> jobs;
  bool fromStdin = false;
  bool toStdout = false;
};

// kExitOk with the plan, or kExitUsage after printing why: an unknown format, -o naming
// another format than -t, two inputs mapping to one output name (all of them named).
int MakePlan(const ConvertOptions& o, const std::vector<Format>& formats, Plan& plan);

// "-" (an image of any format) or "png:-" (a PNG) on standard input.
bool IsStandardInput(const std::vector<Format>& formats, const std::string& arg);

// "png:-" names the PNG format on a standard stream; null for anything else.
const Format* StreamFormat(const std::vector<Format>& formats, const std::string& arg);

// The output as messages show it.
std::string ShownOutput(const Job& job);

}  // namespace cli
