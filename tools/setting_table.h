// The settings an exporter describes (IZUZavezExportSettings), as the command uses them: read
// from the exporter once, turned from and into the words a person types (numbers, on and off,
// the names of choices), and put back through the same interface. Nothing here knows a format.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "vximgio/vximgio.h"

namespace cli {

// A --set KEY=VALUE as typed, before the output format is known.
struct SettingText {
  std::string key;
  std::string value;
};

// Splits KEY=VALUE; nullopt with a message when either side is missing.
std::optional<SettingText> SplitSetting(const std::string& text, std::string& message);

// A setting resolved against one exporter's description.
struct ChosenSetting {
  LONG index;
  LONG value;
};

struct SettingChoiceName {
  std::string name;
  LONG value;
};

struct SettingEntry {
  LONG index = 0;
  std::string key;
  std::string help;
  tagVXT_SETTING_KIND kind = VXT_SETTING_NUMBER;
  LONG minimum = 0;
  LONG maximum = 0;
  std::vector<SettingChoiceName> choices;
  LONG defaultValue = 0;
  LONG hostDefault = 0;
};

class SettingTable {
 public:
  // The exporter's description; described() is false when it gives none.
  static SettingTable Of(IUnknown* exporter);

  bool described() const { return described_; }
  const std::vector<SettingEntry>& entries() const { return entries_; }
  const SettingEntry* Find(const std::string& key) const;
  // The keys in order, as "a, b, c".
  std::string Keys() const;

  // The value text names: a number in the range, on/off (1/0, yes/no, true/false) for a
  // switch, a choice's name or value for a choice; nullopt for anything else.
  static std::optional<LONG> Parse(const SettingEntry& entry, const std::string& text);
  // As a person types it: the number, on or off, the choice's name.
  static std::string Shown(const SettingEntry& entry, LONG value);
  // What the setting takes: "MIN-MAX", "on or off", "NAME, NAME or NAME".
  static std::string Takes(const SettingEntry& entry);

  // "KEY=VALUE KEY=VALUE ..." with the exporter's values of the moment.
  std::string Describe(IUnknown* exporter) const;
  // The values proposed to hosts that convert for a person, where they differ from the
  // exporter's defaults.
  void ApplyHostDefaults(IUnknown* exporter) const;
  static HRESULT Put(IUnknown* exporter, const ChosenSetting& setting);

 private:
  bool described_ = false;
  std::vector<SettingEntry> entries_;
};

}  // namespace cli
