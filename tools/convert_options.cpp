/*
 * Turns the command line of convert into a ConvertOptions and refuses combinations that make no
 * sense. ConvertOptionTable ties each option to a taker, a function that stores its value in the
 * options and answers an error text, empty when the value was accepted. ParseConvertOptions runs
 * the table over the arguments, adds the operands to the inputs and then asks Conflict about the
 * whole. The takers hold a reference to the options, so the object must outlive the table.
 */
#include "tools/convert_options.h"

#include "tools/help_text.h"

namespace cli {

namespace {

OptionTaker TakeSetting(ConvertOptions& o) {
  return [&o](const std::string& value) {
    std::string message;
    const auto setting = SplitSetting(value, message);
    // Values are kept as text in the order given; whether the key exists is known only once the
    // output format is, and ResolveSettings checks it then.
    if (setting) o.settings.push_back(*setting);
    return setting ? std::string() : message;
  };
}

OptionTaker TakeList(ConvertOptions& o) {
  return [&o](const std::string& value) {
    std::string message;
    // The flag records that standard input was used up by the list of names, so it cannot also
    // supply an image.
    if (value == "-") o.inputsFromStdin = true;
    ReadInputList(value, o.inputs, message);
    return message;
  };
}

OptionTaker TakeMaxMemory(ConvertOptions& o) {
  return [&o](const std::string& value) {
    // Noted apart from the value because 0 is a valid request for no limit and also what maxMemory
    // holds when the option is absent.
    o.maxMemoryGiven = true;
    return StoreBytes(o.maxMemory)(value);
  };
}

OptionTaker TakeFit(ConvertOptions& o) {
  return [&o](const std::string& value) {
    std::string message;
    const auto box = ParseFitBox(value, message);
    // A box that does not parse leaves the earlier fit as it was; the message then reports the
    // error.
    if (box) o.fit = *box;
    return message;
  };
}

OptionTaker TakeShard(ConvertOptions& o) {
  return [&o](const std::string& value) {
    std::string message;
    // The result can be ignored: ParseShard fills the message whenever it fails and leaves it
    // empty when it succeeds, which is just what a taker answers.
    ParseShard(value, o.shard, message);
    return message;
  };
}

// What cannot go together; empty when all is well.
std::string Conflict(const ConvertOptions& o) {
  // The first conflict found is the one reported, and later tests build on earlier ones.
  if (o.inputs.empty()) return "no input files";
  // Equal means both given or both missing, and either is an error. With -o a.png and -d out both
  // sides are false, with neither option both are true. Past this line exactly one of the two is
  // set.
  if (o.output.empty() == o.directory.empty()) return "give either -o OUT or -d DIR -t FORMAT";
  if (!o.output.empty() && o.recursive) return "-r needs -d DIR";
  if (!o.output.empty() && o.inputs.size() > 1)
    return "-o takes one input; use -d DIR -t FORMAT for many";
  // Only -d needs the type, since a folder name does not tell a format; with -o the type may be
  // left out.
  if (!o.directory.empty() && o.type.empty()) return "-d DIR needs -t FORMAT";
  if (o.overwrite && o.skipExisting) return "--overwrite and --skip-existing exclude each other";
  // A count other than 0 means --shard was given, as ParseShard refuses N = 0. The shard is chosen
  // by the output's name below the folder, hence the need for -d.
  if (o.shard.count != 0 && o.directory.empty()) return "--shard K/N needs -d DIR";
  if (o.toSrgb && o.plainCmyk)
    return "--to-srgb converts CMYK through its profile; --plain-cmyk would not";
  return {};
}

}  // namespace

// A null first field marks an option without a short form, and a null third field one that takes
// no value, such as --json with SetFlag. An option that takes a value names it there for the help
// text.
std::vector<Option> ConvertOptionTable(ConvertOptions& o) {
  return {
      {"-o", "--output", "OUT",
       "the output file (one input; its folder must exist); - or FORMAT:- is standard output",
       StoreText(o.output)},
      {"-d", "--directory", "DIR", "the output folder (made when missing)", StoreText(o.directory)},
      {"-t", "--type", "FORMAT",
       "the output format, by its extension: one that `vximgio formats` lists for export",
       StoreText(o.type)},
      {nullptr, "--set", "KEY=VALUE",
       "an export setting for this run (repeatable), on top of the stored ones; each output "
       "format's keys are listed below",
       TakeSetting(o)},
      {nullptr, "--settings", "FILE", "the settings file to start from (it must exist)",
       StoreText(o.settingsFile)},
      {"-j", "--jobs", "N", "parallel conversions, 1-1024 (default: the number of cores)",
       StoreNumber(o.jobs, 1, 1024)},
      {"-r", "--recursive", nullptr, "convert the images in folders, mirroring their trees in DIR",
       SetFlag(o.recursive)},
      {nullptr, "--overwrite", nullptr,
       "replace outputs that exist (through a link to its target, keeping mode and owner)",
       SetFlag(o.overwrite)},
      {nullptr, "--skip-existing", nullptr,
       "count outputs that exist as files with something in them as done (resumes a batch)",
       SetFlag(o.skipExisting)},
      {"-n", "--dry-run", nullptr, "print the plan and write nothing", SetFlag(o.dryRun)},
      {nullptr, "--max-pixels", "N",
       "refuse larger pictures (default 268435456 = 16384 x 16384; 0: no limit)",
       StoreNumber(o.maxPixels, 0, UINT64_MAX)},
      {nullptr, "--max-memory", "BYTES",
       "pixel memory of all jobs together, as 4000000000, 512M or 2G (default: half the "
       "physical memory; 0: no limit)",
       TakeMaxMemory(o)},
      {nullptr, "--from-list", "FILE",
       "read input names from FILE, one per line (-: standard input)", TakeList(o)},
      {nullptr, "--strip", nullptr,
       "write no colour profile, EXIF, XMP or resolution (kept by default where the output "
       "format holds them)",
       SetFlag(o.strip)},
      {nullptr, "--auto-orient", nullptr,
       "turn the pixels as the EXIF orientation says and write orientation 1",
       SetFlag(o.autoOrient)},
      {nullptr, "--fit", "WxH",
       "shrink each picture to fit the box, its aspect kept, never enlarged (800x600, 800x or "
       "x600; the upright picture with --auto-orient)",
       TakeFit(o)},
      {nullptr, "--to-srgb", nullptr,
       "convert the pixels of a file with a colour profile to sRGB through it, and write them "
       "without the profile",
       SetFlag(o.toSrgb)},
      {nullptr, "--plain-cmyk", nullptr,
       "turn CMYK JPEG samples into RGB by plain inversion instead of through the file's "
       "profile",
       SetFlag(o.plainCmyk)},
      {nullptr, "--json", nullptr, "one JSON object per file on standard output", SetFlag(o.json)},
      {nullptr, "--shard", "K/N",
       "convert only part K of N of the plan, chosen by each output's name, so that N machines "
       "share a tree without talking to each other",
       TakeShard(o)},
      {nullptr, "--strict", nullptr,
       "fail a damaged input (cut short, or its data damaged) and write nothing for it",
       SetFlag(o.strict)},
      {"-q", "--quiet", nullptr,
       "no line of what a conversion drops (deeper samples, frames, transparency, metadata)",
       SetFlag(o.quiet)},
  };
}

std::optional<int> ParseConvertOptions(const Args& args, ConvertOptions& o) {
  CommandLine line;
  if (auto done = ReadCommandLine("convert", ConvertOptionTable(o), args, ConvertHelp, line))
    return done;
  // A lone "-" is an image on standard input; names come from --from-list alone.
  for (const std::string& operand : line.operands) o.inputs.push_back(operand);
  // Checked after the whole line is read, operands included, so the order of options does not
  // matter: -o before or after -d gives the same error.
  const std::string conflict = Conflict(o);
  if (conflict.empty()) return std::nullopt;
  return UsageError("convert", conflict);
}

}  // namespace cli
