// The --set keys: their names, the formats they belong to, their ranges, and how each is
// put through (and read back from) the exporters' settings interfaces.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "vximgio/vximgio.h"
#include "vximgio/vximgio_webgif.h"

namespace cli {

struct Setting {
  std::string key;
  LONG value;
};

// Parses "KEY=VALUE"; nullopt with a message for an unknown key or a value out of range.
std::optional<Setting> ParseSetting(const std::string& text, std::string& message);

// The format keys ("jpg", "png", "tga", "bmp", "webp") a setting key belongs to.
std::vector<std::string> FormatsOfKey(const std::string& key);

// Puts the setting through the exporter's settings interface; false when it has none.
bool ApplySetting(IUnknown* exporter, const Setting& setting);

// Where the command's defaults differ from an exporter's own: PNG in the colour type each
// picture needs (colortype=auto), where a host that never asks gets RGBA. Applied when the
// settings storage holds no extra settings for the exporter.
void ApplyCommandDefaults(IUnknown* exporter);

// "quality=75 dct=islow ..." for whichever settings interface the exporter answers.
std::string DescribeSettings(IUnknown* exporter);

// One help line per key: name, formats, range, default.
std::string SettingsHelp();

}  // namespace cli
