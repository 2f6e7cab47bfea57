// JPEG export object: its seven settings, its 32-byte record and what Load takes of each field,
// and Export writing what the writer writes for every setting.
#include "export/jpeg/jpeg_export.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

#include "comrt/bstr.h"
#include "comrt/com_ptr.h"
#include "tests/export/jpeg/jpeg_setting_rows.h"
#include "tests/support/same_bytes.h"
#include "tests/support/scripted_stream.h"
#include "tests/support/test_support.h"

namespace {

using Bytes = std::vector<uint8_t>;

using HostStream = vxtest::ScriptedStream;

struct Made {
  comrt::ComPtr<IUnknown> holder;
  vx::JpegExport* object = nullptr;
};

Made Make() {
  Made m;
  EXPECT_EQ((vx::CreateComObject<vx::JpegExport, vx::JpegExport::kCountModel>(m.holder, &m.object)),
            S_OK);
  return m;
}

struct Settings {
  BYTE quality = 0;
  tagVXT_JPEG_DCT dct = VXT_DCT_ISLOW;
  LONG smoothing = 0, baseline = 0, grayscale = 0, progressive = 0, optimize = 0;
  bool operator==(const Settings&) const = default;
};

Settings Read(vx::JpegExport* e) {
  Settings s;
  e->get_Quality(&s.quality);
  e->get_DCTMethod(&s.dct);
  e->get_SmoothingFactor(&s.smoothing);
  e->get_Baseline(&s.baseline);
  e->get_Grayscale(&s.grayscale);
  e->get_Progressive(&s.progressive);
  e->get_Optimize(&s.optimize);
  return s;
}

const Bytes kMarker = {0xAE, 0xE2, 0x87, 0x9E, 0xD8, 0xFE, 0xC5, 0x4A,
                       0xA9, 0x89, 0x92, 0x2E, 0x36, 0xAE, 0xA5, 0x05};

Bytes Record(int32_t quality, uint8_t baseline, int32_t dct, uint8_t gray, uint8_t opt,
             uint8_t prog, int32_t smooth) {
  Bytes r = kMarker;
  auto i32 = [&](int32_t v) {
    for (int k = 0; k < 4; ++k)
      r.push_back(static_cast<uint8_t>(static_cast<uint32_t>(v) >> (8 * k)));
  };
  i32(quality);
  r.push_back(baseline);
  i32(dct);
  r.insert(r.end(), {gray, opt, prog});
  i32(smooth);
  return r;
}

TEST(JpegExportSettings, DefaultsAndPuts) {
  Made m = Make();
  EXPECT_EQ(Read(m.object), (Settings{75, VXT_DCT_ISLOW, 0, 1, 0, 0, 0}));
  EXPECT_EQ(m.object->IsDirty(), S_FALSE);

  struct Row {
    const char* name;
    void (*put)(vx::JpegExport*);
    Settings expected;
  };
  const Row rows[] = {
      {"quality 0",
       [](vx::JpegExport* e) { e->put_Quality(0); },
       {0, VXT_DCT_ISLOW, 0, 1, 0, 0, 0}},
      {"quality 255",
       [](vx::JpegExport* e) { e->put_Quality(255); },
       {100, VXT_DCT_ISLOW, 0, 1, 0, 0, 0}},
      {"smoothing -1",
       [](vx::JpegExport* e) { e->put_SmoothingFactor(-1); },
       {75, VXT_DCT_ISLOW, 0, 1, 0, 0, 0}},
      {"smoothing 101",
       [](vx::JpegExport* e) { e->put_SmoothingFactor(101); },
       {75, VXT_DCT_ISLOW, 100, 1, 0, 0, 0}},
      {"dct float",
       [](vx::JpegExport* e) { e->put_DCTMethod(VXT_DCT_FLOAT); },
       {75, VXT_DCT_FLOAT, 0, 1, 0, 0, 0}},
      {"dct 3",
       [](vx::JpegExport* e) {
         e->put_DCTMethod(VXT_DCT_IFAST);
         e->put_DCTMethod(static_cast<tagVXT_JPEG_DCT>(3));
       },
       {75, VXT_DCT_ISLOW, 0, 1, 0, 0, 0}},
      {"baseline 0",
       [](vx::JpegExport* e) { e->put_Baseline(0); },
       {75, VXT_DCT_ISLOW, 0, 0, 0, 0, 0}},
      {"flags 5",
       [](vx::JpegExport* e) {
         e->put_Grayscale(5);
         e->put_Progressive(-1);
         e->put_Optimize(2);
       },
       {75, VXT_DCT_ISLOW, 0, 1, 1, 1, 1}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Made fresh = Make();
    row.put(fresh.object);
    EXPECT_EQ(Read(fresh.object), row.expected);
    EXPECT_EQ(fresh.object->IsDirty(), S_OK);
  }
}

TEST(JpegExportSettings, NullOutPointers) {
  Made m = Make();
  EXPECT_EQ(m.object->get_Quality(nullptr), E_POINTER);
  EXPECT_EQ(m.object->get_DCTMethod(nullptr), E_POINTER);
  EXPECT_EQ(m.object->get_SmoothingFactor(nullptr), E_POINTER);
  EXPECT_EQ(m.object->get_Baseline(nullptr), E_POINTER);
  EXPECT_EQ(m.object->get_Grayscale(nullptr), E_POINTER);
  EXPECT_EQ(m.object->get_Progressive(nullptr), E_POINTER);
  EXPECT_EQ(m.object->get_Optimize(nullptr), E_POINTER);
}

TEST(JpegExportRecord, SaveWritesTheExactRecord) {
  Made m = Make();
  HostStream s;
  EXPECT_EQ(m.object->Save(&s, FALSE), S_OK);
  EXPECT_TRUE(vxtest::SameBytes(s.bytes, Record(75, 1, 0, 0, 0, 0, 0)));

  m.object->put_Quality(90);
  m.object->put_DCTMethod(VXT_DCT_FLOAT);
  m.object->put_SmoothingFactor(30);
  m.object->put_Baseline(0);
  m.object->put_Grayscale(1);
  m.object->put_Optimize(1);
  m.object->put_Progressive(1);
  HostStream keep;
  EXPECT_EQ(m.object->Save(&keep, FALSE), S_OK);
  EXPECT_TRUE(vxtest::SameBytes(keep.bytes, Record(90, 0, 2, 1, 1, 1, 30)));
  EXPECT_EQ(m.object->IsDirty(), S_OK);
  HostStream clear;
  EXPECT_EQ(m.object->Save(&clear, TRUE), S_OK);
  EXPECT_EQ(m.object->IsDirty(), S_FALSE);

  Made other = Make();
  clear.pos = 0;
  EXPECT_EQ(other.object->Load(&clear), S_OK);
  EXPECT_EQ(Read(other.object), Read(m.object));
}

TEST(JpegExportRecord, LoadTakesEachFieldByItsRule) {
  const Settings changed{40, VXT_DCT_IFAST, 20, 0, 1, 1, 1};
  auto prepare = [&](Made& m) {
    m.object->put_Quality(40);
    m.object->put_DCTMethod(VXT_DCT_IFAST);
    m.object->put_SmoothingFactor(20);
    m.object->put_Baseline(0);
    m.object->put_Grayscale(1);
    m.object->put_Progressive(1);
    m.object->put_Optimize(1);
  };
  Bytes foreign = Record(50, 1, 0, 0, 0, 0, 0);
  foreign[0] ^= 1;
  const Bytes full = Record(50, 1, 0, 0, 0, 0, 0);
  struct Row {
    const char* name;
    Bytes record;
    HRESULT failWith;
    HRESULT result;
    Settings expected;
    bool dirtyAfter;
  };
  const Row rows[] = {
      {"quality 250 clamps",
       Record(250, 1, 0, 0, 0, 0, 0),
       S_OK,
       S_OK,
       {100, VXT_DCT_ISLOW, 0, 1, 0, 0, 0},
       false},
      {"quality -7 clamps",
       Record(-7, 1, 0, 0, 0, 0, 0),
       S_OK,
       S_OK,
       {0, VXT_DCT_ISLOW, 0, 1, 0, 0, 0},
       false},
      {"smoothing 500 kept",
       Record(50, 1, 0, 0, 0, 0, 500),
       S_OK,
       S_OK,
       {50, VXT_DCT_ISLOW, 500, 1, 0, 0, 0},
       false},
      {"flag bytes taken as read",
       Record(50, 7, 1, 9, 0, 3, 0),
       S_OK,
       S_OK,
       {50, VXT_DCT_IFAST, 0, 1, 1, 1, 0},
       false},
      {"ends after quality",
       Bytes(full.begin(), full.begin() + 20),
       S_OK,
       S_OK,
       {50, VXT_DCT_IFAST, 20, 0, 1, 1, 1},
       false},
      {"ends inside smoothing",
       Bytes(full.begin(), full.begin() + 30),
       S_OK,
       S_OK,
       {50, VXT_DCT_ISLOW, 20, 1, 0, 0, 0},
       false},
      {"foreign marker", foreign, S_OK, E_FAIL, changed, true},
      {"short marker", Bytes(kMarker.begin(), kMarker.begin() + 10), S_OK, E_FAIL, changed, true},
      {"ends inside quality", Bytes(full.begin(), full.begin() + 18), S_OK, E_FAIL, changed, true},
      {"stream fails", full, STG_E_READFAULT, E_FAIL, changed, true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Made m = Make();
    prepare(m);
    HostStream s;
    s.bytes = row.record;
    s.failWith = row.failWith;
    EXPECT_EQ(m.object->Load(&s), row.result);
    EXPECT_EQ(Read(m.object), row.expected);
    EXPECT_EQ(m.object->IsDirty(), row.dirtyAfter ? S_OK : S_FALSE);
  }
}

TEST(JpegExportRecord, StoredDctMethodOutOfRange) {
  Made m = Make();
  HostStream s;
  s.bytes = Record(75, 1, 3, 0, 0, 0, 0);
  ASSERT_EQ(m.object->Load(&s), S_OK);
  tagVXT_JPEG_DCT dct = VXT_DCT_FLOAT;
  EXPECT_EQ(m.object->get_DCTMethod(&dct), E_FAIL);
  EXPECT_EQ(dct, VXT_DCT_ISLOW);
}

HRESULT ExportTo(vx::JpegExport* e, const std::filesystem::path& path, int w, int h,
                 const Bytes& data) {
  comrt::Bstr name(vxtest::Wide(path));
  return e->Export(name.Get(), w, h, const_cast<BYTE*>(data.data()));
}

void Apply(vx::JpegExport* e, const vx::JpegEncoderParams& p) {
  e->put_Quality(static_cast<BYTE>(p.quality));
  e->put_DCTMethod(static_cast<tagVXT_JPEG_DCT>(p.dctMethod));
  e->put_SmoothingFactor(p.smoothingFactor);
  e->put_Baseline(p.baseline);
  e->put_Grayscale(p.grayscale);
  e->put_Progressive(p.progressive);
  e->put_Optimize(p.optimize);
}

TEST(JpegExportSettings, ExportWritesWhatTheWriterWritesForEverySetting) {
  vxtest::TempDir dir;
  const int w = 37, h = 21;
  Bytes picture(static_cast<size_t>(w) * h * 4);
  for (size_t i = 0; i < picture.size(); ++i) picture[i] = static_cast<uint8_t>(i * 13 + i / 97);
  for (const vxtest::SettingsRow& row : vxtest::kSettingRows) {
    SCOPED_TRACE(row.name);
    Made m = Make();
    Apply(m.object, row.params);
    ASSERT_EQ(ExportTo(m.object, dir / "object.jpg", w, h, picture), S_OK);
    vx::WriteJpegFile(vxtest::Wide(dir / "writer.jpg").c_str(), w, h, picture.data(), row.params);
    EXPECT_TRUE(vxtest::SameBytes(vxtest::ReadFileBytes(dir / "object.jpg"),
                                  vxtest::ReadFileBytes(dir / "writer.jpg")));
  }
}

}  // namespace
