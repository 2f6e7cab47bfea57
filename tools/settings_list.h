// The settings of every export format, as the registered modules describe them at run time:
// the list of convert --help and `vximgio settings --describe`, a Markdown table for the
// README, the man page's SETTINGS section, and the output formats as the man page's -t entry
// names them. The README and the man page hold what these print, so they cannot drift.
#pragma once

#include <string>
#include <vector>

#include "tools/format_table.h"
#include "tools/host_session.h"
#include "tools/setting_table.h"

namespace cli {

struct FormatSettings {
  const Format* format;
  SettingTable table;
};

// The description of the format's exporter, made with its defaults.
SettingTable DescribeFormat(const Session& session, const Format& format);

// Every export format of the session in its order, with its exporter's description.
std::vector<FormatSettings> DescribeFormats(const Session& session);

// One block per format: a heading, then KEY=VALUES, a line of help and the default.
std::string SettingsText(const std::vector<FormatSettings>& formats);
std::string SettingsMarkdown(const std::vector<FormatSettings>& formats);
std::string SettingsMan(const std::vector<FormatSettings>& formats);
// ".BR KEY ", " KEY " or " KEY ." with the session's export formats' keys.
std::string OutputFormatsMan(const Session& session);

// What a setting takes, for messages: "FORMAT KEY takes MIN-MAX (default N)".
std::string SettingTakes(const Format& format, const SettingEntry& entry);

}  // namespace cli
