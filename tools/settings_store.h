// The stored export settings as the commands use them: which file, whether it must exist, the
// record of each format in it (checked, so that a damaged one is named rather than silently
// replaced by the defaults), resetting a record, and a record in memory for the workers.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "comrt/com_ptr.h"
#include "tools/format_table.h"
#include "tools/host_session.h"
#include "tools/setting_table.h"

namespace cli {

struct SettingsFile {
  std::filesystem::path path;
  bool named = false;  // given by --settings
};

// --settings FILE, or the default location.
SettingsFile ChooseSettingsFile(const std::string& option);

// For commands that only read: a named file that does not exist is an error; a missing
// default file leaves storage empty (every format has its defaults).
bool OpenSettingsToRead(const SettingsFile& file, comrt::ComPtr<IStorage>& storage,
                        std::string& message);
// For commands that write: a missing file is made (and that is said on standard error).
bool OpenSettingsToWrite(const SettingsFile& file, comrt::ComPtr<IStorage>& storage,
                         std::string& message);

// False with a message naming the format and the command that restores its defaults when the
// record the storage holds for it does not load.
bool CheckStoredRecord(const Queries& queries, const Format& format, IStorage* storage,
                       const SettingsFile& file, std::string& message);

// Removes the format's record from the storage (not committed), so it has its defaults again.
HRESULT RemoveStoredRecord(const Queries& queries, const Format& format, IStorage* storage);

// The command's defaults on the exporter: the values its description proposes to hosts that
// convert for a person, unless the storage (none: null) holds its extra settings, which is
// where such settings are kept once chosen.
void ApplyCommandDefaultsUnlessStored(IStorage* storage, IUnknown* exporter);

// Writes the command's defaults as the format's extra settings into the storage when it holds
// none, so that the settings page shows what convert uses; false when that write failed.
bool SeedCommandDefaults(const Queries& queries, const Format& format, IStorage* storage);

// The record every worker's exporter loads: the stored settings, the command's defaults where
// nothing is stored, then the --set values; the extra settings follow the record.
bool MakeSettingsRecord(const Queries& queries, const Format& format, IStorage* storage,
                        const std::vector<ChosenSetting>& settings, std::vector<uint8_t>& record,
                        std::string& message);

// A fresh memory stream holding bytes, positioned at the start; empty on failure.
comrt::ComPtr<IStream> StreamOver(const std::vector<uint8_t>& bytes);

}  // namespace cli
