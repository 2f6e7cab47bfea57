// What a host learns through IZUZavezImageMetadata and gives through IZUZavezExportMetadata,
// gathered into the codecs' record, for the tests of the importer and exporter objects.
#pragma once

#include <gtest/gtest.h>

#include "comrt/alloc.h"
#include "comrt/com_ptr.h"
#include "core/metadata/image_metadata.h"
#include "vximgio/vximgio.h"

namespace vxtest {

struct AskedMetadata {
  bool answered = false;  // the object answered the interface
  vx::ImageFacts facts;
  vx::ImageMetadata metadata;
  LONG orientation = 0;
};

// One block through its getter; S_FALSE must come with null and 0, S_OK with bytes.
template <class Getter>
vx::Bytes AskBlock(Getter get) {
  BYTE* data = reinterpret_cast<BYTE*>(0x1);
  LONG size = -1;
  const HRESULT hr = get(&data, &size);
  EXPECT_TRUE(hr == S_OK || hr == S_FALSE) << std::hex << hr;
  vx::Bytes block;
  if (hr == S_OK) {
    EXPECT_NE(data, nullptr);
    EXPECT_GT(size, 0);
    if (data != nullptr && size > 0) block.assign(data, data + size);
    CoTaskMemFree(data);
  } else {
    EXPECT_EQ(data, nullptr);
    EXPECT_EQ(size, 0);
  }
  return block;
}

inline AskedMetadata AskMetadata(IUnknown* image) {
  AskedMetadata asked;
  comrt::ComPtr<IZUZavezImageMetadata> m;
  if (image->QueryInterface(IID_IZUZavezImageMetadata, m.PutVoid()) != S_OK) return asked;
  asked.answered = true;
  LONG bits = 0, interlaced = 0, entries = 0, x = -1, y = -1;
  tagVXT_COLOR_TYPE type = VXT_COLOR_YCCK;
  EXPECT_EQ(m->GetFacts(&bits, &type, &interlaced, &entries), S_OK);
  asked.facts = {bits, static_cast<vx::ColorType>(type), interlaced != 0, entries};
  const HRESULT resolution = m->GetResolution(&x, &y);
  EXPECT_EQ(resolution, x > 0 && y > 0 ? S_OK : S_FALSE);
  asked.metadata.resolution = {x, y};
  EXPECT_EQ(m->GetOrientation(&asked.orientation), S_OK);
  IZUZavezImageMetadata* p = m.Get();
  asked.metadata.iccProfile = AskBlock([p](BYTE** d, LONG* s) { return p->GetIccProfile(d, s); });
  asked.metadata.exif = AskBlock([p](BYTE** d, LONG* s) { return p->GetExif(d, s); });
  asked.metadata.xmp = AskBlock([p](BYTE** d, LONG* s) { return p->GetXmp(d, s); });
  return asked;
}

// Gives every part of the record; each setter's result must be S_OK.
inline void GiveMetadata(IZUZavezExportMetadata* m, const vx::ImageMetadata& given) {
  const auto size = [](const vx::Bytes& b) { return static_cast<LONG>(b.size()); };
  EXPECT_EQ(m->SetResolution(given.resolution.xPixelsPerMeter, given.resolution.yPixelsPerMeter),
            S_OK);
  EXPECT_EQ(m->SetIccProfile(given.iccProfile.data(), size(given.iccProfile)), S_OK);
  EXPECT_EQ(m->SetExif(given.exif.data(), size(given.exif)), S_OK);
  EXPECT_EQ(m->SetXmp(given.xmp.data(), size(given.xmp)), S_OK);
}

}  // namespace vxtest
