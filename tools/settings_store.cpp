/*
 * Opens the settings storage for the commands and handles the two streams a format may have in it:
 * a main record, named after the exporter's class identifier, and extra settings, named after an
 * identifier the exporter gives. Checking, seeding and resetting work on a temporary exporter made
 * without the storage, whereas the record for the workers comes from an exporter that is given it.
 * Whether a stream of extra settings exists decides if the command's defaults are applied.
 * Functions that change the storage leave the commit to the caller.
 */
#include "tools/settings_store.h"

#include <cstdio>
#include <system_error>

#include "comrt/bstr.h"
#include "comrt/com.h"
#include "comrt/storage.h"
#include "tools/text_escape.h"

namespace cli {

namespace fs = std::filesystem;

SettingsFile ChooseSettingsFile(const std::string& option) {
  if (option.empty()) return {DefaultSettingsPath(), false};
  return {fs::path(option), true};
}

// Success is judged by message, not by storage, since a missing default file is a success with no
// storage. Pass message in empty.
bool OpenSettingsToRead(const SettingsFile& file, comrt::ComPtr<IStorage>& storage,
                        std::string& message) {
  std::error_code ec;
  // Only a named file is tested here; with the error code overload, a path that cannot be examined
  // also counts as not existing instead of throwing.
  if (file.named && !fs::exists(file.path, ec)) {
    message = "the settings file " + ShownText(file.path.string()) + " does not exist";
    return false;
  }
  storage = OpenSettings(file.path, false, message);
  return message.empty();
}

bool OpenSettingsToWrite(const SettingsFile& file, comrt::ComPtr<IStorage>& storage,
                         std::string& message) {
  std::error_code ec;
  // Asked before the open, because the open may make the file and the answer afterwards would not
  // tell whether it was new.
  const bool existed = fs::exists(file.path, ec);
  storage = OpenSettings(file.path, true, message);
  if (storage && !existed)
    std::fprintf(stderr, "vximgio: made the settings file %s\n",
                 ShownText(file.path.string()).c_str());
  return static_cast<bool>(storage);
}

namespace {

// The exporter gets a null storage, so it starts without the stored settings. The result is null
// when either the object or its IPersistStream cannot be had, and callers must test for that.
comrt::ComPtr<IPersistStream> NewExporter(const Queries& queries, const Format& format) {
  comrt::Bstr name(u"settings");
  comrt::ComPtr<IZUZavezExport> exporter;
  comrt::ComPtr<IPersistStream> persist;
  if (SUCCEEDED(queries.exporter->GetExportObject(name.Get(), format.exportIndex, nullptr,
                                                  exporter.Put())))
    exporter->QueryInterface(IID_IPersistStream, persist.PutVoid());
  return persist;
}

// The exporters keep their record in a stream named after their class identifier: its first
// 30 characters after the opening brace, as stream names are short.
std::u16string RecordName(IPersistStream* persist) {
  CLSID clsid{};
  OLECHAR text[64] = {};
  if (FAILED(persist->GetClassID(&clsid)) || StringFromGUID2(clsid, text, 64) == 0) return {};
  // The text is {8-4-4-4-12}, so 30 characters from index 1 are the first four groups with their
  // hyphens (24) and six digits of the last group. That fits the 31 characters a storage element's
  // name may have. Changing the cut would orphan records already stored.
  return std::u16string(text + 1, 30);
}

std::u16string NameOfId(const GUID& id) {
  OLECHAR text[64] = {};
  if (StringFromGUID2(id, text, 64) == 0) return {};
  return std::u16string(text + 1, 30);
}

// The name of the stream that holds the exporter's extra settings; empty when it has none.
std::u16string ExtraRecordName(IUnknown* exporter, comrt::ComPtr<IZUZavezExtraSettings>& extra) {
  // Besides the name, this fills extra, through which the callers load or save the stream's
  // content.
  GUID id{};
  if (exporter == nullptr ||
      FAILED(exporter->QueryInterface(IID_IZUZavezExtraSettings, extra.PutVoid())) ||
      FAILED(extra->GetExtraSettingsId(&id)))
    return {};
  return NameOfId(id);
}

// Null when there is no storage, no extra settings interface or no such stream. The name is asked
// for before storage is tested, so extra is filled even when storage is null.
comrt::ComPtr<IStream> OpenExtraRecord(IStorage* storage, IUnknown* exporter,
                                       comrt::ComPtr<IZUZavezExtraSettings>& extra) {
  comrt::ComPtr<IStream> stream;
  const std::u16string name = ExtraRecordName(exporter, extra);
  if (storage == nullptr || name.empty() ||
      FAILED(storage->OpenStream(name.c_str(), nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE, 0,
                                 stream.Put())))
    stream.Reset();
  return stream;
}

}  // namespace

// The choice is for the whole set: one stored stream of extra settings holds back all of the
// defaults, not just the values it contains.
void ApplyCommandDefaultsUnlessStored(IStorage* storage, IUnknown* exporter) {
  comrt::ComPtr<IZUZavezExtraSettings> extra;
  if (!OpenExtraRecord(storage, exporter, extra))
    SettingTable::Of(exporter).ApplyHostDefaults(exporter);
}

// Unlike ApplyCommandDefaultsUnlessStored, this needs a storage that is not null once the exporter
// has extra settings.
bool SeedCommandDefaults(const Queries& queries, const Format& format, IStorage* storage) {
  comrt::ComPtr<IPersistStream> persist = NewExporter(queries, format);
  comrt::ComPtr<IZUZavezExtraSettings> extra;
  // Nothing to seed counts as success: no exporter, a stream already stored, or no extra settings
  // interface. The test of extra must stay last, as OpenExtraRecord is what fills it.
  if (!persist || OpenExtraRecord(storage, persist.Get(), extra) || !extra) return true;
  // The defaults go onto the exporter first, because SaveExtraSettings below writes what the
  // exporter then holds.
  SettingTable::Of(persist.Get()).ApplyHostDefaults(persist.Get());
  comrt::ComPtr<IStream> stream;
  const std::u16string name = ExtraRecordName(persist.Get(), extra);
  return SUCCEEDED(storage->CreateStream(
             name.c_str(), STGM_CREATE | STGM_SHARE_EXCLUSIVE | STGM_WRITE, 0, 0, stream.Put())) &&
         SUCCEEDED(extra->SaveExtraSettings(stream.Get(), TRUE));
}

// Loading is the test: both streams are loaded into a temporary exporter, and a failure of either
// one marks the format's settings as damaged. A stream that is absent passes.
bool CheckStoredRecord(const Queries& queries, const Format& format, IStorage* storage,
                       const SettingsFile& file, std::string& message) {
  if (storage == nullptr) return true;
  comrt::ComPtr<IPersistStream> persist = NewExporter(queries, format);
  if (!persist) return true;  // the exporter itself fails later, with its own message
  comrt::ComPtr<IStream> stream;
  const std::u16string name = RecordName(persist.Get());
  comrt::ComPtr<IZUZavezExtraSettings> extra;
  comrt::ComPtr<IStream> extraStream = OpenExtraRecord(storage, persist.Get(), extra);
  const bool extraIntact = !extraStream || SUCCEEDED(extra->LoadExtraSettings(extraStream.Get()));
  if (FAILED(storage->OpenStream(name.c_str(), nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE, 0,
                                 stream.Put())))
    stream.Reset();  // nothing stored: the defaults
  if ((!stream || SUCCEEDED(persist->Load(stream.Get()))) && extraIntact) return true;
  // The suggested command repeats --settings only when the user gave it, so that it resets the
  // same file that was found damaged.
  const std::string option =
      file.named ? " --settings " + ShownText(file.path.string()) : std::string();
  message = "the stored " + format.key() + " settings in " + ShownText(file.path.string()) +
            " are damaged; `vximgio settings --reset " + format.key() + option +
            "` restores the defaults";
  return false;
}

// Removes both streams. One that is not there counts as removed, so resetting twice succeeds; any
// other failure on the main record leaves the extra settings untouched.
HRESULT RemoveStoredRecord(const Queries& queries, const Format& format, IStorage* storage) {
  comrt::ComPtr<IPersistStream> persist = NewExporter(queries, format);
  if (!persist) return E_FAIL;
  HRESULT hr = storage->DestroyElement(RecordName(persist.Get()).c_str());
  if (hr == STG_E_FILENOTFOUND) hr = S_OK;
  comrt::ComPtr<IZUZavezExtraSettings> extra;
  const std::u16string extraName = ExtraRecordName(persist.Get(), extra);
  if (SUCCEEDED(hr) && !extraName.empty()) {
    hr = storage->DestroyElement(extraName.c_str());
    if (hr == STG_E_FILENOTFOUND) hr = S_OK;
  }
  return hr;
}

comrt::ComPtr<IStream> StreamOver(const std::vector<uint8_t>& bytes) {
  comrt::ComPtr<IStream> stream;
  // TRUE hands the memory to the stream, which frees it on its last release.
  if (FAILED(CreateStreamOnHGlobal(nullptr, TRUE, stream.Put()))) return {};
  ULONG written = 0;
  // Writing leaves the position at the end, so without the seek below a reader would get no bytes.
  LARGE_INTEGER start{};
  if (FAILED(stream->Write(bytes.data(), static_cast<ULONG>(bytes.size()), &written)) ||
      FAILED(stream->Seek(start, STREAM_SEEK_SET, nullptr)))
    return {};
  return stream;
}

namespace {

// Takes the size from Stat and reads from the start, wherever the last save left the position. A
// short read is a failure, so a truncated record is not passed on. STATFLAG_NONAME spares a name
// that would have to be freed.
bool ReadAll(IStream* stream, std::vector<uint8_t>& bytes) {
  STATSTG stat{};
  LARGE_INTEGER start{};
  if (FAILED(stream->Stat(&stat, STATFLAG_NONAME)) ||
      FAILED(stream->Seek(start, STREAM_SEEK_SET, nullptr)))
    return false;
  bytes.resize(static_cast<size_t>(stat.cbSize.QuadPart));
  ULONG read = 0;
  return SUCCEEDED(stream->Read(bytes.data(), static_cast<ULONG>(bytes.size()), &read)) &&
         read == bytes.size();
}

}  // namespace

// Each step runs only while hr is a success, so the message reports the first failure.
bool MakeSettingsRecord(const Queries& queries, const Format& format, IStorage* storage,
                        const std::vector<ChosenSetting>& settings, std::vector<uint8_t>& record,
                        std::string& message) {
  comrt::Bstr name(u"settings");
  comrt::ComPtr<IZUZavezExport> exporter;
  HRESULT hr =
      queries.exporter->GetExportObject(name.Get(), format.exportIndex, storage, exporter.Put());
  comrt::ComPtr<IPersistStream> persist;
  comrt::ComPtr<IStream> stream;
  comrt::ComPtr<IZUZavezExtraSettings> extra;
  if (SUCCEEDED(hr)) {
    // The defaults come before the --set values, so that a value the user chose wins over a
    // default for the same setting.
    ApplyCommandDefaultsUnlessStored(storage, exporter.Get());
    for (const ChosenSetting& s : settings) {
      if (SUCCEEDED(hr)) hr = SettingTable::Put(exporter.Get(), s);
    }
  }
  // From here the exporter is saved as it stands, so settings must be complete by now. An exporter
  // without extra settings is no error: that later query does not touch hr, and the record then
  // holds the main part alone.
  if (SUCCEEDED(hr)) hr = exporter->QueryInterface(IID_IPersistStream, persist.PutVoid());
  if (SUCCEEDED(hr)) hr = CreateStreamOnHGlobal(nullptr, TRUE, stream.Put());
  if (SUCCEEDED(hr)) hr = persist->Save(stream.Get(), TRUE);
  // The extra settings follow the record in the same bytes, which the workers load in turn.
  if (SUCCEEDED(hr) &&
      SUCCEEDED(exporter->QueryInterface(IID_IZUZavezExtraSettings, extra.PutVoid())))
    hr = extra->SaveExtraSettings(stream.Get(), TRUE);
  if (SUCCEEDED(hr) && !ReadAll(stream.Get(), record)) hr = E_FAIL;
  if (FAILED(hr)) message = "cannot make the exporter's settings (" + HresultText(hr) + ")";
  return SUCCEEDED(hr);
}

}  // namespace cli
