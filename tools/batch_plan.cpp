/*
 * Turns the options of convert into a plan: one output format and a list of jobs, each with its
 * input, its output and what to do with it. The format is settled first because output names are
 * built from it; then inputs become jobs, clashing outputs are looked for, and outputs already on
 * disk are marked. A usage error ends the planning with a message, while trouble with a single
 * input or output becomes a failed job so that the others can go on. No picture is read or written
 * here.
 */
#include "tools/batch_plan.h"

#include <sys/stat.h>

#include <cstdio>
#include <map>
#include <system_error>

#include "tools/folder_walk.h"
#include "tools/text_escape.h"

namespace cli {

namespace fs = std::filesystem;

// An empty output stands for standard output. Jobs that failed as folders have theirs cleared too,
// so the text is meaningful only for jobs that convert.
std::string ShownOutput(const Job& job) {
  return job.output.empty() ? std::string("(standard output)") : ShownText(job.output.string());
}

// "png:-" is cut to "png" and looked up. A bare "-" or ":-" is too short to name a format, and an
// unknown name gives null, so "xyz:-" is taken for an ordinary path.
const Format* StreamFormat(const std::vector<Format>& formats, const std::string& arg) {
  if (arg.size() < 3 || arg.compare(arg.size() - 2, 2, ":-") != 0) return nullptr;
  return FindByExtension(formats, arg.substr(0, arg.size() - 2));
}

bool IsStandardInput(const std::vector<Format>& formats, const std::string& arg) {
  return arg == "-" || StreamFormat(formats, arg) != nullptr;
}

namespace {

// The output format from -t and -o; a message when they disagree or name none.
std::string ChooseFormat(const ConvertOptions& o, const std::vector<Format>& formats, Plan& plan) {
  const Format* typed = o.type.empty() ? nullptr : FindByExtension(formats, o.type);
  if (!o.type.empty() && (typed == nullptr || typed->exportIndex < 0))
    return "no export format '" + o.type + "' (see `vximgio formats`)";
  const Format* named = StreamFormat(formats, o.output);
  plan.toStdout = o.output == "-" || named != nullptr;
  if (o.output == "-" && typed == nullptr) return "-o - needs -t FORMAT";
  if (named == nullptr && !o.output.empty() && !plan.toStdout)
    named = FindByExtension(formats, ExtensionOf(o.output));
  // Entries are compared, not spellings, so -t tif with -o x.tiff agrees when both extensions
  // belong to one format.
  if (typed != nullptr && named != nullptr && named != typed)
    return "-o " + ShownText(o.output) + " names " + named->name + " but -t " + o.type +
           " asks for " + typed->name + "; nothing was written";
  // -t wins, which lets an output name with an unknown extension through: -t png -o picture.xyz
  // writes PNG.
  plan.format = typed != nullptr ? typed : named;
  if (plan.format == nullptr || plan.format->exportIndex < 0)
    return "no export format for '" + ShownText(ExtensionOf(o.output)) +
           "' (see `vximgio formats`, or give -t FORMAT)";
  return {};
}

Job NewJob(const ConvertOptions& o, const std::string& name, const std::string& path,
           fs::path output) {
  Job job;
  job.name = name;
  job.path = path;
  job.output = std::move(output);
  job.makeFolder = !o.directory.empty();
  return job;
}

// With the folder out and TIFF chosen, sub/a.png becomes out/sub/a.tif. Only the last extension is
// replaced. plan.format must be set unless the output is standard output.
fs::path OutputFor(const ConvertOptions& o, const Plan& plan, const fs::path& relative) {
  if (plan.toStdout) return {};
  if (!o.output.empty()) return o.output;
  return fs::path(o.directory) / relative.parent_path() /
         (relative.stem().string() + "." + plan.format->key());
}

// format: the one "FMT:-" names, or null for "-", read by its content.
std::string AddStdinJob(const ConvertOptions& o, const Format* format, const std::string& input,
                        Plan& plan) {
  // Import indexes count from 1 but export indexes from 0, hence the different tests.
  if (format != nullptr && format->importIndex < 1) return "no import format for '" + input + "'";
  // fromStdin is already set when an earlier input took standard input, so a second one is refused
  // here.
  if (plan.fromStdin || o.inputsFromStdin)
    return "standard input can carry one image or a list of names, not both";
  if (!o.directory.empty()) return input + " needs -o OUT (or -o -)";
  plan.fromStdin = true;
  Job job = NewJob(o, input, {}, OutputFor(o, plan, "stdin"));
  job.readAs = format;
  plan.jobs.push_back(job);
  return {};
}

void AddFolder(const ConvertOptions& o, const std::vector<Format>& formats, const fs::path& dir,
               Plan& plan) {
  for (const FoundFile& found : FindImages(dir, formats, o.directory)) {
    // A file left out is only reported, whereas an unreadable folder becomes a failed job and so
    // counts in the result.
    if (!found.leftOut.empty()) {
      std::fprintf(stderr, "vximgio: left out %s: %s\n", ShownText(found.path.string()).c_str(),
                   found.leftOut.c_str());
      continue;
    }
    Job job =
        NewJob(o, found.path.string(), found.path.string(), OutputFor(o, plan, found.relative));
    if (!found.error.empty()) {
      // Without an output the job is passed over by the collision check and by MarkExisting.
      job.output.clear();
      job.action = Action::Fail;
      job.failure = "the folder cannot be read: " + found.error;
    }
    plan.jobs.push_back(job);
  }
}

std::string AddInputs(const ConvertOptions& o, const std::vector<Format>& formats, Plan& plan) {
  for (const std::string& input : o.inputs) {
    // Asked before the disk is, so a file really named "-" has to be given as ./-.
    if (IsStandardInput(formats, input)) {
      if (std::string error = AddStdinJob(o, StreamFormat(formats, input), input, plan);
          !error.empty())
        return error;
      continue;
    }
    struct stat st {};
    // stat follows links, so a link to a folder counts as one. An input that cannot be examined
    // stays an ordinary job here.
    const bool isFolder = ::stat(input.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
    if (isFolder && o.recursive) {
      AddFolder(o, formats, input, plan);
      continue;
    }
    // Only the file name is kept, so a/x.png and b/x.png map to one output and are caught as a
    // collision.
    Job job = NewJob(o, input, input, OutputFor(o, plan, fs::path(input).filename()));
    if (isFolder) {
      job.output.clear();
      job.action = Action::Fail;
      job.failure = "is a folder (-r converts what it holds)";
    }
    plan.jobs.push_back(job);
  }
  return {};
}

// Two inputs that map to one output are a usage error naming them all.
bool ReportCollisions(const Plan& plan) {
  std::map<std::string, std::vector<const Job*>> byOutput;
  for (const Job& job : plan.jobs) {
    if (job.output.empty()) continue;
    std::error_code ec;
    const fs::path absolute = fs::absolute(job.output, ec);
    // Absolute, normalised paths make out/a.tif and out/./a.tif one key. The comparison is by
    // text; links are not resolved.
    byOutput[(ec ? job.output : absolute).lexically_normal().string()].push_back(&job);
  }
  bool any = false;
  for (const auto& [output, jobs] : byOutput) {
    if (jobs.size() < 2) continue;
    std::string names;
    // Joins the names as "a and b" or "a, b and c".
    for (size_t i = 0; i < jobs.size(); ++i)
      names += (i == 0 ? "" : i + 1 == jobs.size() ? " and " : ", ") + ShownText(jobs[i]->name);
    std::fprintf(stderr, "vximgio convert: %s would %s be written to %s\n", names.c_str(),
                 jobs.size() == 2 ? "both" : "all",
                 ShownText(jobs.front()->output.string()).c_str());
    any = true;
  }
  return any;
}

void FailOutput(Job& job, std::string why) {
  job.action = Action::Fail;
  job.outputFailure = true;
  job.failure = std::move(why);
}

// --skip-existing counts as done only an output that is a non-empty file (or a link to one);
// an empty one is a leftover and is replaced, anything else there is that file's failure.
void SkipExisting(Job& job) {
  // The caller's lstat has already found something under this name, so a stat that fails is taken
  // for a link whose target is gone.
  struct stat st {};
  if (::stat(job.output.c_str(), &st) != 0) {
    FailOutput(job, "the output is a link to nothing (a dangling link); nothing was written");
  } else if (S_ISDIR(st.st_mode)) {
    FailOutput(job, "the output is a folder");
  } else if (!S_ISREG(st.st_mode)) {
    FailOutput(job, "the output is not a regular file");
  } else if (st.st_size == 0) {
    // The action stays Convert; the flag records that an empty file is to be replaced.
    job.replaceEmpty = true;
  } else {
    job.action = Action::Skip;
  }
}

void MarkExisting(const ConvertOptions& o, Plan& plan) {
  for (Job& job : plan.jobs) {
    struct stat st {};
    if (job.action != Action::Convert || job.output.empty()) continue;
    // lstat looks at the link itself, so a dangling link counts as existing too. Without
    // --skip-existing the fact is only recorded.
    job.outputExists = ::lstat(job.output.c_str(), &st) == 0;
    if (job.outputExists && o.skipExisting) SkipExisting(job);
  }
}

}  // namespace

int MakePlan(const ConvertOptions& o, const std::vector<Format>& formats, Plan& plan) {
  std::string error = ChooseFormat(o, formats, plan);
  if (error.empty()) error = AddInputs(o, formats, plan);
  if (!error.empty()) return UsageError("convert", error);
  // Collisions are found before the disk is asked about outputs, and they refuse the whole plan
  // rather than the clashing jobs alone.
  if (ReportCollisions(plan))
    return UsageError("convert", "inputs map to one output name; nothing was written");
  MarkExisting(o, plan);
  return kExitOk;
}

}  // namespace cli
