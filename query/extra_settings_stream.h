// The settings an exporter keeps beside its record (IZUZavezExtraSettings), in a second stream
// of the host's storage named from their identifier as the record's stream is named from the
// class identifier. Hosts that never meet such an exporter see no second stream; neither does
// a host whose user never changes those settings.
#pragma once

#include "comrt/objidl.h"
#include "vximgio/vximgio.h"

namespace vx {

// The stream name for an identifier: its text without the opening brace, cut to 30
// characters. Null on failure; free with CoTaskMemFree.
LPOLESTR MakeStreamNameOf(REFGUID id);

// Loads the exporter's extra settings from the storage, if it has any and the storage holds
// them; true when a stream held them (whether or not they loaded).
bool LoadExtraSettingsQuietly(IUnknown* exporter, IStorage* storage);

// Writes the exporter's extra settings into the storage when held (the storage had them) or
// when they changed; failures are not reported.
void SaveExtraSettingsQuietly(IUnknown* exporter, IStorage* storage, bool held);

}  // namespace vx
