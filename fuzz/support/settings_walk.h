// What the exporter record targets ask of the settings description after a Load, whatever the
// record held: every setting described and its value answered (a switch's as 0 or 1), then one
// put, its index and value taken from the input's last five bytes, that succeeds exactly when
// the description takes the value and reads back as put.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "comrt/alloc.h"
#include "comrt/com_ptr.h"
#include "vximgio/vximgio.h"

namespace vxfuzz {

struct DescribedSetting {
  tagVXT_SETTING_KIND kind = VXT_SETTING_NUMBER;
  LONG minimum = 0;
  LONG maximum = 0;
  LONG choices = 0;
};

inline DescribedSetting Describe(IZUZavezExportSettings* settings, LONG index) {
  DescribedSetting d;
  BSTR key = nullptr;
  BSTR help = nullptr;
  if (settings->GetSettingInfo(index, &key, &help, &d.kind, &d.minimum, &d.maximum, &d.choices) !=
          S_OK ||
      key == nullptr || help == nullptr || d.minimum > d.maximum)
    std::abort();
  SysFreeString(key);
  SysFreeString(help);
  return d;
}

// Whether a choice setting names value.
inline bool Names(IZUZavezExportSettings* settings, LONG index, LONG choices, LONG value) {
  bool named = false;
  for (LONG c = 0; c < choices; ++c) {
    BSTR name = nullptr;
    LONG v = 0;
    if (settings->GetSettingChoice(index, c, &name, &v) != S_OK || name == nullptr) std::abort();
    SysFreeString(name);
    named = named || v == value;
  }
  return named;
}

inline void WalkSettings(IUnknown* exporter, const uint8_t* data, size_t size) {
  comrt::ComPtr<IZUZavezExportSettings> settings;
  if (exporter->QueryInterface(IID_IZUZavezExportSettings, settings.PutVoid()) != S_OK)
    std::abort();
  LONG count = 0;
  if (settings->GetSettingCount(&count) != S_OK || count < 1) std::abort();
  for (LONG i = 0; i < count; ++i) {
    const DescribedSetting d = Describe(settings.Get(), i);
    Names(settings.Get(), i, d.choices, 0);
    LONG value = -1;
    if (settings->GetSettingValue(i, &value) != S_OK) std::abort();
    if (d.kind == VXT_SETTING_SWITCH && value != 0 && value != 1) std::abort();
  }
  if (size < 5) return;
  const LONG index = data[size - 5] % (count + 1);  // count itself is out of range
  LONG value = 0;
  std::memcpy(&value, data + size - 4, sizeof value);
  bool takes = false;
  if (index < count) {
    const DescribedSetting d = Describe(settings.Get(), index);
    takes = value >= d.minimum && value <= d.maximum &&
            (d.kind != VXT_SETTING_CHOICE || Names(settings.Get(), index, d.choices, value));
  }
  const HRESULT hr = settings->SetSettingValue(index, value);
  if (hr != (takes ? S_OK : E_INVALIDARG)) std::abort();
  LONG after = 0;
  if (takes && (settings->GetSettingValue(index, &after) != S_OK || after != value)) std::abort();
}

}  // namespace vxfuzz
