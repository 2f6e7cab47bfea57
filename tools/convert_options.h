// What `vximgio convert` was asked to do, and the table that reads it from the command line.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tools/batch_shard.h"
#include "tools/commands.h"
#include "tools/fit_box.h"
#include "tools/option_parser.h"
#include "tools/setting_table.h"

namespace cli {

// 16384 x 16384, as ImageMagick's and Pillow's limits have it.
constexpr uint64_t kDefaultMaxPixels = uint64_t{16384} * 16384;

struct ConvertOptions {
  Args inputs;
  bool inputsFromStdin = false;       // --from-list -
  std::string output;                 // -o
  std::string directory;              // -d
  std::string type;                   // -t
  std::vector<SettingText> settings;  // --set, checked once the output format is known
  std::string settingsFile;
  uint64_t jobs = 0;  // 0: the number of cores
  uint64_t maxPixels = kDefaultMaxPixels;
  uint64_t maxMemory = 0;  // set to the default when not given
  bool maxMemoryGiven = false;
  bool overwrite = false;
  bool skipExisting = false;
  bool dryRun = false;
  bool recursive = false;
  bool json = false;
  bool strip = false;       // write no profile, EXIF, XMP or resolution
  bool autoOrient = false;  // turn the pixels upright; the EXIF kept then says 1
  bool plainCmyk = false;   // CMYK by plain inversion, as before profiles were used
  bool toSrgb = false;      // convert through the profile to sRGB, write untagged
  FitBox fit;               // --fit WxH; none given: the size as read
  Shard shard;              // --shard K/N: this machine's part of the plan
  bool strict = false;      // a damaged input fails instead of being written
  bool quiet = false;       // no line of what a conversion drops
};

std::vector<Option> ConvertOptionTable(ConvertOptions& o);

// Reads the command line into o and checks what goes together. Answers the exit code when the
// command is done already (help shown, or a usage error printed), nothing when it goes on.
std::optional<int> ParseConvertOptions(const Args& args, ConvertOptions& o);

}  // namespace cli
