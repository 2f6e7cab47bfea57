/*
 * Reads what an exporter says about its settings into a table, and uses that table to check typed
 * text and to show values. The table keeps plain copies and no interface pointer, so methods that
 * touch live values take the exporter as an argument and query it again. Typed text is split
 * first, its key is looked up, its value parsed against the entry found, and the resulting index
 * and value are put to the exporter. Reading is all or nothing: one setting that can't be read
 * leaves the table undescribed.
 */
#include "tools/setting_table.h"

#include <cstdlib>

#include "comrt/bstr.h"
#include "comrt/com_ptr.h"
#include "tools/host_session.h"

namespace cli {

namespace {

// Gives an empty pointer both for a null exporter and for one without the interface, so callers
// need a single test.
comrt::ComPtr<IZUZavezExportSettings> DescriptionOf(IUnknown* exporter) {
  comrt::ComPtr<IZUZavezExportSettings> settings;
  if (exporter == nullptr ||
      FAILED(exporter->QueryInterface(IID_IZUZavezExportSettings, settings.PutVoid())))
    settings.Reset();
  return settings;
}

bool ReadChoices(IZUZavezExportSettings* settings, LONG index, LONG count,
                 std::vector<SettingChoiceName>& choices) {
  for (LONG c = 0; c < count; ++c) {
    comrt::Bstr name;
    LONG value = 0;
    if (FAILED(settings->GetSettingChoice(index, c, name.Put(), &value))) return false;
    choices.push_back({ToUtf8(name.View()), value});
  }
  return true;
}

// The order of the calls matters: the first one supplies the choice count that ReadChoices loops
// over. A failure in any of them drops the partly filled entry.
std::optional<SettingEntry> ReadEntry(IZUZavezExportSettings* settings, LONG index) {
  SettingEntry e;
  e.index = index;
  comrt::Bstr key;
  comrt::Bstr help;
  LONG choiceCount = 0;
  if (FAILED(settings->GetSettingInfo(index, key.Put(), help.Put(), &e.kind, &e.minimum, &e.maximum,
                                      &choiceCount)) ||
      FAILED(settings->GetSettingDefaults(index, &e.defaultValue, &e.hostDefault)) ||
      !ReadChoices(settings, index, choiceCount, e.choices))
    return std::nullopt;
  e.key = ToUtf8(key.View());
  e.help = ToUtf8(help.View());
  return e;
}

std::optional<LONG> ParseNumber(const std::string& text) {
  // Eleven characters are enough for the longest value, -2147483648, and few enough that strtoll
  // can't overflow. The range test below then narrows the result to 32 bits.
  if (text.empty() || text.size() > 11) return std::nullopt;
  char* end = nullptr;
  const long long n = std::strtoll(text.c_str(), &end, 10);
  // The end pointer must have reached the terminator, so "12x" is refused, and so is "-", where
  // nothing was converted.
  if (*end != 0 || n < INT32_MIN || n > INT32_MAX) return std::nullopt;
  return static_cast<LONG>(n);
}

// The comparison is exact, so "ON" is not taken for "on".
std::optional<LONG> ParseSwitch(const std::string& v) {
  if (v == "1" || v == "on" || v == "yes" || v == "true") return 1;
  if (v == "0" || v == "off" || v == "no" || v == "false") return 0;
  return std::nullopt;
}

// Names are tried over the whole list before numbers, so a choice named "2" wins over another
// whose value is 2. A number that matches no choice is refused, even if it lies between the
// minimum and maximum.
std::optional<LONG> ParseChoice(const SettingEntry& e, const std::string& text) {
  for (const SettingChoiceName& c : e.choices) {
    if (c.name == text) return c.value;
  }
  // The value itself names a choice too, as the command has always taken it.
  const std::optional<LONG> number = ParseNumber(text);
  for (const SettingChoiceName& c : e.choices) {
    if (number && c.value == *number) return c.value;
  }
  return std::nullopt;
}

// "a, b or c"
std::string Listed(const std::vector<std::string>& items) {
  std::string text;
  for (size_t i = 0; i < items.size(); ++i) {
    if (i > 0) text += i + 1 == items.size() ? " or " : ", ";
    text += items[i];
  }
  return text;
}

}  // namespace

// Only the first equals sign separates, so "a=b=c" gives the key "a" and the value "b=c". Whether
// the key exists is not checked here, as no exporter is known yet.
std::optional<SettingText> SplitSetting(const std::string& text, std::string& message) {
  const size_t eq = text.find('=');
  if (eq == std::string::npos || eq == 0) {
    message =
        "unknown setting '" + text + "': --set takes KEY=VALUE (see `vximgio convert --help`)";
    return std::nullopt;
  }
  return SettingText{text.substr(0, eq), text.substr(eq + 1)};
}

SettingTable SettingTable::Of(IUnknown* exporter) {
  SettingTable table;
  comrt::ComPtr<IZUZavezExportSettings> settings = DescriptionOf(exporter);
  LONG count = 0;
  // An exporter that describes zero settings passes this test and ends up described with no
  // entries, unlike one that lacks the interface.
  if (!settings || FAILED(settings->GetSettingCount(&count))) return table;
  for (LONG i = 0; i < count; ++i) {
    std::optional<SettingEntry> entry = ReadEntry(settings.Get(), i);
    if (!entry) return SettingTable();
    table.entries_.push_back(std::move(*entry));
  }
  table.described_ = true;
  return table;
}

// The pointer leads into the table's own vector, so it must not outlive the table. If two entries
// share a key, the first is found.
const SettingEntry* SettingTable::Find(const std::string& key) const {
  for (const SettingEntry& e : entries_) {
    if (e.key == key) return &e;
  }
  return nullptr;
}

std::string SettingTable::Keys() const {
  std::string keys;
  for (const SettingEntry& e : entries_) keys += (keys.empty() ? "" : ", ") + e.key;
  return keys;
}

std::optional<LONG> SettingTable::Parse(const SettingEntry& e, const std::string& text) {
  std::optional<LONG> value;
  if (e.kind == VXT_SETTING_SWITCH) {
    value = ParseSwitch(text);
  } else if (e.kind == VXT_SETTING_CHOICE) {
    value = ParseChoice(e, text);
  } else {
    value = ParseNumber(text);
  }
  // The range holds for switches and choices as well as numbers: "on" becomes 1 and is still
  // refused if the exporter's maximum is 0.
  if (value && (*value < e.minimum || *value > e.maximum)) return std::nullopt;
  return value;
}

// A value that matches no choice falls through to its digits, which is also the path for plain
// numbers.
std::string SettingTable::Shown(const SettingEntry& e, LONG value) {
  if (e.kind == VXT_SETTING_SWITCH) return value != 0 ? "on" : "off";
  for (const SettingChoiceName& c : e.choices) {
    if (c.value == value) return c.name;
  }
  return std::to_string(value);
}

std::string SettingTable::Takes(const SettingEntry& e) {
  if (e.kind == VXT_SETTING_SWITCH) return "on or off";
  if (e.kind == VXT_SETTING_NUMBER)
    return std::to_string(e.minimum) + "-" + std::to_string(e.maximum);
  std::vector<std::string> names;
  for (const SettingChoiceName& c : e.choices) names.push_back(c.name);
  return Listed(names);
}

// Values are asked of the exporter at each call and not taken from the stored defaults. One that
// can't be read shows as "?", so every key still appears.
std::string SettingTable::Describe(IUnknown* exporter) const {
  comrt::ComPtr<IZUZavezExportSettings> settings = DescriptionOf(exporter);
  std::string text;
  for (const SettingEntry& e : entries_) {
    LONG value = 0;
    const bool read = settings && SUCCEEDED(settings->GetSettingValue(e.index, &value));
    text += (text.empty() ? "" : " ") + e.key + "=" + (read ? Shown(e, value) : "?");
  }
  return text;
}

// This overwrites whatever the exporter holds for these settings, so a person's own choices have
// to be put afterwards.
void SettingTable::ApplyHostDefaults(IUnknown* exporter) const {
  for (const SettingEntry& e : entries_) {
    if (e.hostDefault != e.defaultValue) Put(exporter, {e.index, e.hostDefault});
  }
}

// No range is checked here; Parse does that for typed values.
HRESULT SettingTable::Put(IUnknown* exporter, const ChosenSetting& setting) {
  comrt::ComPtr<IZUZavezExportSettings> settings = DescriptionOf(exporter);
  if (!settings) return E_NOINTERFACE;
  return settings->SetSettingValue(setting.index, setting.value);
}

}  // namespace cli
