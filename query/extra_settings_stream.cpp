/*
 * Moves an exporter's extra settings between the exporter and a stream of the host's storage.
 * Loading and saving both derive the stream name from the identifier the exporter reports, so a
 * save lands where the next load looks. The load's result can be handed to the save as held, which
 * then writes without asking about changes.
 */
#include "query/extra_settings_stream.h"

#include <cstring>

#include "comrt/alloc.h"
#include "comrt/com_ptr.h"

namespace vx {

namespace {

constexpr DWORD kOpenMode = STGM_READWRITE | STGM_SHARE_EXCLUSIVE;
constexpr DWORD kCreateMode = STGM_CREATE | STGM_SHARE_EXCLUSIVE | STGM_WRITE;

comrt::TaskMem<OLECHAR> ExtraStreamName(IZUZavezExtraSettings* extra) {
  GUID id{};
  if (FAILED(extra->GetExtraSettingsId(&id))) return comrt::TaskMem<OLECHAR>(nullptr);
  return comrt::TaskMem<OLECHAR>(MakeStreamNameOf(id));
}

}  // namespace

LPOLESTR MakeStreamNameOf(REFGUID id) {
  OLECHAR text[64];
  if (StringFromGUID2(id, text, 64) == 0) return nullptr;
  auto* name = static_cast<LPOLESTR>(CoTaskMemAlloc(31 * sizeof(OLECHAR)));
  if (name == nullptr) return nullptr;
  // The text has 38 characters with its braces: those at 1 to 30 are copied and the terminator
  // goes to index 30, hence 31 allocated.
  std::memcpy(name, text + 1, 30 * sizeof(OLECHAR));
  name[30] = 0;
  return name;
}

bool LoadExtraSettingsQuietly(IUnknown* exporter, IStorage* storage) {
  comrt::ComPtr<IZUZavezExtraSettings> extra;
  if (FAILED(exporter->QueryInterface(IID_IZUZavezExtraSettings, extra.PutVoid()))) return false;
  const comrt::TaskMem<OLECHAR> name = ExtraStreamName(extra.Get());
  comrt::ComPtr<IStream> stream;
  if (name.Get() == nullptr ||
      FAILED(storage->OpenStream(name.Get(), nullptr, kOpenMode, 0, stream.Put())))
    return false;
  extra->LoadExtraSettings(stream.Get());
  return true;
}

void SaveExtraSettingsQuietly(IUnknown* exporter, IStorage* storage, bool held) {
  comrt::ComPtr<IZUZavezExtraSettings> extra;
  if (FAILED(exporter->QueryInterface(IID_IZUZavezExtraSettings, extra.PutVoid()))) return;
  // S_FALSE is a success code too, so only an exact S_OK counts as changed.
  if (!held && extra->IsExtraSettingsDirty() != S_OK) return;
  const comrt::TaskMem<OLECHAR> name = ExtraStreamName(extra.Get());
  comrt::ComPtr<IStream> stream;
  if (name.Get() == nullptr ||
      FAILED(storage->CreateStream(name.Get(), kCreateMode, 0, 0, stream.Put())))
    return;
  extra->SaveExtraSettings(stream.Get(), TRUE);
}

}  // namespace vx
