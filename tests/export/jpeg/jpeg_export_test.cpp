// JPEG export object: its seven settings, its 32-byte record and what Load takes of each field,
// and Export writing what the writer writes for every setting.
#include "export/jpeg/jpeg_export.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <ostream>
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

// Tests the JPEG export object by setting it through its put methods or a hand-built record and
// reading all seven settings back as one Settings value. Record lays out the 32 bytes that Save
// must produce and that Load is given, whole or cut short. The rules differ by route: a put clamps
// smoothing, for example, while Load keeps it as stored. The last test applies each row of a
// shared settings table and compares the exported file with one from WriteJpegFile.
struct Made {
  comrt::ComPtr<IUnknown> holder;
  vx::JpegExport* object = nullptr;
};

Made Make() {
  Made m;
  // The extra parentheses protect the template comma from the macro. EXPECT is used because ASSERT
  // cannot return from a function that has a result.
  EXPECT_EQ((vx::CreateComObject<vx::JpegExport, vx::JpegExport::kCountModel>(m.holder, &m.object)),
            S_OK);
  return m;
}

// The fields start at zero or the first DCT method, so a row names only what differs from that.
// Baseline 1 is an object default but not one here, and has to be written out.
struct Settings {
  BYTE quality = 0;
  tagVXT_JPEG_DCT dct = VXT_DCT_ISLOW;
  LONG smoothing = 0, baseline = 0, grayscale = 0, progressive = 0, optimize = 0;
  bool operator==(const Settings&) const = default;
  friend std::ostream& operator<<(std::ostream& out, const Settings& s) {
    // Without the conversion to int, the quality byte would print as a character.
    return out << "quality " << int{s.quality} << ", DCT " << s.dct << ", smoothing " << s.smoothing
               << ", baseline " << s.baseline << ", grayscale " << s.grayscale << ", progressive "
               << s.progressive << ", optimize " << s.optimize;
  }
};

// Results of the getters are not checked. A stored DCT method out of range would read as
// VXT_DCT_ISLOW here, so the test for that case calls the getter itself.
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

// The parameters follow the order in the record: marker at 0, quality at 16, baseline at 20, DCT
// method at 21, grayscale, optimize and progressive at 25 to 27, smoothing at 28. Optimize comes
// before progressive, unlike in Settings.
Bytes Record(int32_t quality, uint8_t baseline, int32_t dct, uint8_t gray, uint8_t opt,
             uint8_t prog, int32_t smooth) {
  Bytes r = kMarker;
  // Low byte first. Going through unsigned makes negative values well defined: -7 is stored as F9
  // FF FF FF.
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
  EXPECT_EQ(Read(m.object), (Settings{.quality = 75, .baseline = 1}));
  EXPECT_EQ(m.object->IsDirty(), S_FALSE);

  struct Row {
    const char* name;
    // Lambdas without captures convert to this plain function pointer.
    void (*put)(vx::JpegExport*);
    Settings expected;
  };
  const Row rows[] = {
      {.name = "quality 0",
       .put = [](vx::JpegExport* e) { e->put_Quality(0); },
       .expected = {.quality = 0, .baseline = 1}},
      {.name = "quality 255",
       .put = [](vx::JpegExport* e) { e->put_Quality(255); },
       .expected = {.quality = 100, .baseline = 1}},
      {.name = "smoothing -1",
       .put = [](vx::JpegExport* e) { e->put_SmoothingFactor(-1); },
       .expected = {.quality = 75, .baseline = 1}},
      {.name = "smoothing 101",
       .put = [](vx::JpegExport* e) { e->put_SmoothingFactor(101); },
       .expected = {.quality = 75, .smoothing = 100, .baseline = 1}},
      {.name = "dct float",
       .put = [](vx::JpegExport* e) { e->put_DCTMethod(VXT_DCT_FLOAT); },
       .expected = {.quality = 75, .dct = VXT_DCT_FLOAT, .baseline = 1}},
      {.name = "dct 3",
       .put =
           [](vx::JpegExport* e) {
             // Moves off the default first; otherwise a put of 3 that was simply ignored would
             // look the same as one that falls back to VXT_DCT_ISLOW.
             e->put_DCTMethod(VXT_DCT_IFAST);
             e->put_DCTMethod(static_cast<tagVXT_JPEG_DCT>(3));
           },
       .expected = {.quality = 75, .baseline = 1}},
      {.name = "baseline 0",
       .put = [](vx::JpegExport* e) { e->put_Baseline(0); },
       .expected = {.quality = 75}},
      {.name = "flags 5",
       .put =
           [](vx::JpegExport* e) {
             // Each non-zero flag value, negative ones included, has to be stored as 1.
             e->put_Grayscale(5);
             e->put_Progressive(-1);
             e->put_Optimize(2);
           },
       .expected = {.quality = 75, .baseline = 1, .grayscale = 1, .progressive = 1, .optimize = 1}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Made fresh = Make();
    row.put(fresh.object);
    EXPECT_EQ(Read(fresh.object), row.expected);
    // Holds even for smoothing -1, which is clamped to the default 0 and changes nothing.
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
  // An untouched object saves its defaults, 75 and baseline 1, with the rest zero.
  EXPECT_TRUE(vxtest::SameBytes(s.bytes, Record(75, 1, 0, 0, 0, 0, 0)));

  // Each setting moves off its default, so a field that Save left out would show in the bytes.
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
  // Goes back to the start of the bytes just saved, so that Load begins at the marker.
  clear.pos = 0;
  EXPECT_EQ(other.object->Load(&clear), S_OK);
  EXPECT_EQ(Read(other.object), Read(m.object));
}

TEST(JpegExportRecord, LoadTakesEachFieldByItsRule) {
  // The state before each Load, with baseline left at 0. All seven values differ from the
  // defaults, so a failed Load that reset the object would be noticed.
  const Settings changed{.quality = 40,
                         .dct = VXT_DCT_IFAST,
                         .smoothing = 20,
                         .grayscale = 1,
                         .progressive = 1,
                         .optimize = 1};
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
  // One flipped bit is enough to make the marker foreign.
  foreign[0] ^= 1;
  const Bytes full = Record(50, 1, 0, 0, 0, 0, 0);
  struct Row {
    const char* name;
    Bytes record;
    HRESULT failWith = S_OK;
    HRESULT result;
    Settings expected;
    bool dirtyAfter = false;
  };
  // Quality is required, and later fields are optional. A record of 20 bytes ends after quality
  // and still loads, keeping the other six settings; one of 30 bytes has only two of smoothing's
  // four bytes, so smoothing stays 20. Ending at 18 bytes, inside quality, fails and changes
  // nothing. A failing stream gives E_FAIL here, not its own code.
  const Row rows[] = {
      {.name = "quality 250 clamps",
       .record = Record(250, 1, 0, 0, 0, 0, 0),
       .result = S_OK,
       .expected = {.quality = 100, .baseline = 1}},
      {.name = "quality -7 clamps",
       .record = Record(-7, 1, 0, 0, 0, 0, 0),
       .result = S_OK,
       .expected = {.quality = 0, .baseline = 1}},
      {.name = "smoothing 500 kept",
       .record = Record(50, 1, 0, 0, 0, 0, 500),
       .result = S_OK,
       .expected = {.quality = 50, .smoothing = 500, .baseline = 1}},
      {.name = "flag bytes taken as read",
       .record = Record(50, 7, 1, 9, 0, 3, 0),
       .result = S_OK,
       .expected =
           {.quality = 50, .dct = VXT_DCT_IFAST, .baseline = 1, .grayscale = 1, .progressive = 1}},
      {.name = "ends after quality",
       .record = Bytes(full.begin(), full.begin() + 20),
       .result = S_OK,
       .expected = {.quality = 50,
                    .dct = VXT_DCT_IFAST,
                    .smoothing = 20,
                    .grayscale = 1,
                    .progressive = 1,
                    .optimize = 1}},
      {.name = "ends inside smoothing",
       .record = Bytes(full.begin(), full.begin() + 30),
       .result = S_OK,
       .expected = {.quality = 50, .smoothing = 20, .baseline = 1}},
      {.name = "foreign marker",
       .record = foreign,
       .result = E_FAIL,
       .expected = changed,
       .dirtyAfter = true},
      {.name = "short marker",
       .record = Bytes(kMarker.begin(), kMarker.begin() + 10),
       .result = E_FAIL,
       .expected = changed,
       .dirtyAfter = true},
      {.name = "ends inside quality",
       .record = Bytes(full.begin(), full.begin() + 18),
       .result = E_FAIL,
       .expected = changed,
       .dirtyAfter = true},
      {.name = "stream fails",
       .record = full,
       .failWith = STG_E_READFAULT,
       .result = E_FAIL,
       .expected = changed,
       .dirtyAfter = true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Made m = Make();
    // Also leaves the object dirty, so a clean flag after a good Load is a real change.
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
  // Load accepts method 3 as stored; the getter is what refuses it. A put of the same value falls
  // back at once instead.
  s.bytes = Record(75, 1, 3, 0, 0, 0, 0);
  ASSERT_EQ(m.object->Load(&s), S_OK);
  // Starts at another method to show that the getter writes VXT_DCT_ISLOW even when it returns
  // E_FAIL.
  tagVXT_JPEG_DCT dct = VXT_DCT_FLOAT;
  EXPECT_EQ(m.object->get_DCTMethod(&dct), E_FAIL);
  EXPECT_EQ(dct, VXT_DCT_ISLOW);
}

HRESULT ExportTo(vx::JpegExport* e, const std::filesystem::path& path, int w, int h,
                 const Bytes& data) {
  comrt::Bstr name(vxtest::Wide(path));
  return e->Export(name.Get(), w, h, const_cast<BYTE*>(data.data()));
}

// Copies the writer's parameters through the setters, whose clamping applies. Rows must stay
// within the setters' ranges to match the direct write; a quality of 300 would already be cut to
// 44 by the cast.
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
  // Neither side is a multiple of 8, so the partial blocks at the right and bottom edges are
  // encoded too.
  const int w = 37, h = 21;
  Bytes picture(static_cast<size_t>(w) * h * 4);
  // The i / 97 term shifts the pattern, which would otherwise repeat every 256 bytes.
  for (size_t i = 0; i < picture.size(); ++i) picture[i] = static_cast<uint8_t>(i * 13 + i / 97);
  for (const vxtest::SettingsRow& row : vxtest::kSettingRows) {
    SCOPED_TRACE(row.name);
    Made m = Make();
    Apply(m.object, row.params);
    ASSERT_EQ(ExportTo(m.object, dir / "object.jpg", w, h, picture), S_OK);
    // The writer gets the row's parameters directly, so a setting that the object lost or swapped
    // shows up where it changes the file.
    vx::WriteJpegFile(vxtest::Wide(dir / "writer.jpg").c_str(), w, h, picture.data(), row.params);
    EXPECT_TRUE(vxtest::SameBytes(vxtest::ReadFileBytes(dir / "object.jpg"),
                                  vxtest::ReadFileBytes(dir / "writer.jpg")));
  }
}

}  // namespace
