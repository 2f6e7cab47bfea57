// PNG export object: its settings (deflate level, interlacing), its 24-byte record taken as
// stored, out-of-range stored values reaching libpng, and Export writing what the writer
// writes for the settings.
#include "export/png/png_export.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <vector>

#include "comrt/bstr.h"
#include "comrt/com_ptr.h"
#include "export/png/png_writer.h"
#include "tests/support/same_bytes.h"
#include "tests/support/scripted_stream.h"
#include "tests/support/test_support.h"

namespace {

using vxtest::ScriptedStream;

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

// Opens the main record: SavedRecord() has to begin with these 16 bytes, and Load refuses a record
// that begins with CLSID_PngExport instead.
const Bytes kJpegExportMarker = {0xAE, 0xE2, 0x87, 0x9E, 0xD8, 0xFE, 0xC5, 0x4A,
                                 0xA9, 0x89, 0x92, 0x2E, 0x36, 0xAE, 0xA5, 0x05};

// Builds the expected 24 bytes: 16 of marker, then each value with its low byte first, so level 12
// becomes 0C 00 00 00.
Bytes Record(const Bytes& marker, int32_t level, int32_t interlace) {
  Bytes r = marker;
  for (int32_t v : {level, interlace}) {
    // The shift works on the unsigned value, so a negative setting keeps its two's complement
    // bits: -1 gives four FF bytes.
    for (int i = 0; i < 4; ++i)
      r.push_back(static_cast<uint8_t>(static_cast<uint32_t>(v) >> (8 * i)));
  }
  return r;
}

// Gives each test a new object with its starting settings. Within one test the object is shared by
// all rows, so a row can depend on what earlier rows left behind.
class PngExportSettings : public ::testing::Test {
 protected:
  void SetUp() override {
    // The extra parentheses keep the macro from splitting the call at the comma between the
    // template arguments. The ASSERT stops a test from running with a null object_.
    ASSERT_EQ((vx::CreateComObject<vx::PngExport, vx::CountModel::Plain>(holder_, &object_)), S_OK);
  }

  HRESULT ExportTo(const fs::path& path, LONG w, LONG h, const Bytes& data) {
    comrt::Bstr name(vxtest::Wide(path));
    // Export takes a non-const pixel pointer, hence the cast on the caller's const buffer.
    return object_->Export(name.Get(), w, h, const_cast<BYTE*>(data.data()));
  }
  Bytes SavedRecord() {
    ScriptedStream s;
    // FALSE asks Save to leave the dirty flag alone, so looking at the record does not disturb
    // later IsDirty checks.
    EXPECT_EQ(object_->Save(&s, FALSE), S_OK);
    return s.bytes;
  }
  LONG Level() {
    // No test expects -100, so a getter that returned S_OK without writing its result would be
    // noticed.
    LONG v = -100;
    EXPECT_EQ(object_->get_CompressionLevel(&v), S_OK);
    return v;
  }
  LONG Interlaced() {
    LONG v = -100;
    EXPECT_EQ(object_->get_Interlaced(&v), S_OK);
    return v;
  }

  // Holds the reference that keeps the object alive; object_ points to the same object and is
  // never released by the fixture.
  comrt::ComPtr<IUnknown> holder_;
  vx::PngExport* object_ = nullptr;
  vxtest::TempDir dir_;
};

// A buffer whose rows, columns and alpha all differ, so order and channel mix-ups show.
Bytes Picture(LONG w, LONG h) {
  // Four bytes a pixel. Widening each factor first keeps the product out of 32-bit LONG
  // arithmetic.
  Bytes b(static_cast<size_t>(w) * static_cast<size_t>(h) * 4);
  // The first pixel is 0, 7, 14, 21. The i / 13 term breaks the repeat every 256 bytes that i * 7
  // alone would have: byte 13 is 91 + 1 = 92.
  for (size_t i = 0; i < b.size(); ++i) b[i] = static_cast<uint8_t>(i * 7 + i / 13);
  return b;
}

TEST_F(PngExportSettings, SettingsClampAndRecordHoldsThem) {
  EXPECT_TRUE(vxtest::SameBytes(SavedRecord(), Record(kJpegExportMarker, 6, 0)));
  EXPECT_EQ(object_->get_CompressionLevel(nullptr), E_POINTER);
  EXPECT_EQ(object_->get_Interlaced(nullptr), E_POINTER);

  // The setters succeed on out-of-range input and adjust it: levels are clamped to 0..9, so 12
  // becomes 9 and -3 becomes 0, and any nonzero interlace, here 5 or -1, becomes 1.
  const struct {
    LONG level, interlace, storedLevel, storedInterlace;
  } rows[] = {{12, 5, 9, 1}, {-3, 0, 0, 0}, {0, -1, 0, 1}, {9, 1, 9, 1}, {4, 0, 4, 0}};
  for (const auto& r : rows) {
    SCOPED_TRACE(testing::Message() << r.level << "/" << r.interlace);
    EXPECT_EQ(object_->put_CompressionLevel(r.level), S_OK);
    EXPECT_EQ(object_->put_Interlaced(r.interlace), S_OK);
    EXPECT_EQ(Level(), r.storedLevel);
    EXPECT_EQ(Interlaced(), r.storedInterlace);
    EXPECT_TRUE(vxtest::SameBytes(SavedRecord(),
                                  Record(kJpegExportMarker, r.storedLevel, r.storedInterlace)));
  }
}

TEST_F(PngExportSettings, LoadTakesTheRecordUnclampedOrNothingOfIt) {
  ScriptedStream wide;
  wide.bytes = Record(kJpegExportMarker, 12, 5);
  EXPECT_EQ(object_->Load(&wide), S_OK);
  EXPECT_EQ(Level(), 12);
  // The getter reports a stored 5 as 1, while the record saved next still carries the raw 5.
  EXPECT_EQ(Interlaced(), 1);
  EXPECT_TRUE(vxtest::SameBytes(SavedRecord(), Record(kJpegExportMarker, 12, 5)));

  Bytes ownId(16);
  std::memcpy(ownId.data(), &CLSID_PngExport, 16);
  ScriptedStream foreign;
  foreign.bytes = Record(ownId, 3, 0);
  ScriptedStream shortRecord;  // level arrives, interlace type is cut off
  shortRecord.bytes = Record(kJpegExportMarker, 3, 0);
  shortRecord.limit = 22;
  ScriptedStream failing;
  failing.bytes = Record(kJpegExportMarker, 3, 0);
  failing.failWith = STG_E_READFAULT;
  // Each refused record holds level 3, so a level still at 12 shows that nothing was taken over,
  // even from the short one whose level could be read.
  const struct {
    const char* name;
    ScriptedStream* stream;
    LONG levelAfter;
  } rows[] = {{"own class id as marker", &foreign, 12},
              {"short", &shortRecord, 12},
              {"failing", &failing, 12}};
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    ASSERT_EQ(object_->put_Interlaced(0), S_OK);  // makes dirty
    // The result is E_FAIL in every row; the stream's own STG_E_READFAULT is not passed on.
    EXPECT_EQ(object_->Load(r.stream), E_FAIL);
    EXPECT_EQ(Level(), r.levelAfter);
    // A failed Load must not clear the flag, or the pending change would look saved.
    EXPECT_EQ(object_->IsDirty(), S_OK);
  }
}

TEST_F(PngExportSettings, OutOfRangeRecordValuesReachLibpng) {
  const Bytes picture = Picture(6, 6);
  // Only Load can bring most of these values in, as the setters would turn level -1 into 0 and
  // interlace 5 into 1.
  const struct {
    int32_t level, interlace;
    HRESULT result;
  } rows[] = {
      {12, 0, E_FAIL},                  // zlib refuses the level
      {-1, 0, S_OK},                    // zlib's default level
      {-7, 0, E_FAIL}, {6, 5, E_FAIL},  // libpng refuses the interlace method
      {6, -1, E_FAIL},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(testing::Message() << r.level << "/" << r.interlace);
    ScriptedStream s;
    s.bytes = Record(kJpegExportMarker, r.level, r.interlace);
    // Loading succeeds even for values that cannot be written; the error appears only at Export.
    ASSERT_EQ(object_->Load(&s), S_OK);
    EXPECT_EQ(ExportTo(dir_ / "range.png", 6, 6, picture), r.result);
  }
}

TEST_F(PngExportSettings, ExportWritesWhatTheWriterWritesForTheSettings) {
  const Bytes picture = Picture(9, 7);
  const struct { LONG level, interlace; } rows[] = {{0, 0}, {6, 1}, {9, 0}, {3, 5}};
  for (const auto& r : rows) {
    SCOPED_TRACE(testing::Message() << r.level << "/" << r.interlace);
    ASSERT_EQ(object_->put_CompressionLevel(r.level), S_OK);
    ASSERT_EQ(object_->put_Interlaced(r.interlace), S_OK);
    ASSERT_EQ(ExportTo(dir_ / "object.png", 9, 7, picture), S_OK);
    vx::PngImageParams settings;
    // RGBA is the colour type a new object starts with, so both files are written from the same
    // settings.
    settings.colorType = PNG_COLOR_TYPE_RGB_ALPHA;
    settings.bitDepth = 8;
    settings.compressionLevel = r.level;
    // Repeats the setter's rule, needed for the row 3/5, where the object stores 1.
    settings.interlaceType = r.interlace != 0 ? 1 : 0;
    vx::WritePngFile(vxtest::Wide(dir_ / "writer.png").c_str(), 9, 7, picture.data(), settings);
    EXPECT_TRUE(vxtest::SameBytes(vxtest::ReadFileBytes(dir_ / "object.png"),
                                  vxtest::ReadFileBytes(dir_ / "writer.png")));
  }
}

}  // namespace

namespace {

const Bytes kCtrl2Marker = {0xB9, 0x8F, 0xB1, 0xEE, 0xBE, 0xBF, 0xE9, 0x41,
                            0x94, 0x5B, 0x13, 0xDE, 0x14, 0x66, 0x4C, 0x60};

Bytes ExtraRecord(const Bytes& marker, int32_t color, int32_t filter) {
  return Record(marker, color, filter);  // the same layout: marker and two 32-bit fields
}

TEST_F(PngExportSettings, ColourTypeAndFilterLiveInTheirOwnRecord) {
  // Both variables start at values other than the expected defaults, so an untouched output would
  // fail the checks below.
  tagVXT_PNG_COLOR color = VXT_PNG_COLOR_AUTO;
  tagVXT_PNG_FILTER filter = VXT_PNG_FILTER_PAETH;
  ASSERT_EQ(object_->get_ColorType(&color), S_OK);
  ASSERT_EQ(object_->get_Filter(&filter), S_OK);
  EXPECT_EQ(color, VXT_PNG_COLOR_RGBA);
  EXPECT_EQ(filter, VXT_PNG_FILTER_ADAPTIVE);
  EXPECT_EQ(object_->IsExtraSettingsDirty(), S_FALSE);
  GUID id{};
  ASSERT_EQ(object_->GetExtraSettingsId(&id), S_OK);
  EXPECT_EQ(id, IID_IPngExportCtrl2);
  ULARGE_INTEGER size{};
  ASSERT_EQ(object_->GetExtraSettingsSizeMax(&size), S_OK);
  // 16 marker bytes plus two 4-byte fields.
  EXPECT_EQ(size.QuadPart, 24u);

  // Unlike the compression level, bad values here are refused, not clamped, and the previous one
  // stays. The third row therefore still saves 5/5, and the fourth takes colour 1 but keeps filter
  // 5. The rows must stay in this order.
  const struct {
    int32_t color, filter;
    HRESULT colorResult, filterResult;
    int32_t storedColor, storedFilter;
  } rows[] = {{VXT_PNG_COLOR_AUTO, VXT_PNG_FILTER_NONE, S_OK, S_OK, 0, 1},
              {VXT_PNG_COLOR_PALETTE, VXT_PNG_FILTER_PAETH, S_OK, S_OK, 5, 5},
              {6, -1, E_INVALIDARG, E_INVALIDARG, 5, 5},
              {VXT_PNG_COLOR_GRAY, 6, S_OK, E_INVALIDARG, 1, 5}};
  for (const auto& r : rows) {
    SCOPED_TRACE(testing::Message() << r.color << "/" << r.filter);
    EXPECT_EQ(object_->put_ColorType(static_cast<tagVXT_PNG_COLOR>(r.color)), r.colorResult);
    EXPECT_EQ(object_->put_Filter(static_cast<tagVXT_PNG_FILTER>(r.filter)), r.filterResult);
    ScriptedStream s;
    EXPECT_EQ(object_->SaveExtraSettings(&s, FALSE), S_OK);
    EXPECT_TRUE(
        vxtest::SameBytes(s.bytes, ExtraRecord(kCtrl2Marker, r.storedColor, r.storedFilter)));
  }
  // The extra settings never reach the record of old, nor its dirty flag.
  EXPECT_EQ(object_->IsDirty(), S_FALSE);
  // Still dirty after four saves with FALSE; only the save with TRUE below clears the flag.
  EXPECT_EQ(object_->IsExtraSettingsDirty(), S_OK);
  EXPECT_TRUE(vxtest::SameBytes(SavedRecord(), Record(kJpegExportMarker, 6, 0)));
  ScriptedStream cleared;
  EXPECT_EQ(object_->SaveExtraSettings(&cleared, TRUE), S_OK);
  EXPECT_EQ(object_->IsExtraSettingsDirty(), S_FALSE);
}

TEST_F(PngExportSettings, AnExtraRecordLoadsWholeOrNotAtAll) {
  ScriptedStream good;
  good.bytes = ExtraRecord(kCtrl2Marker, VXT_PNG_COLOR_GRAY_ALPHA, VXT_PNG_FILTER_UP);
  // Makes the extra settings dirty first, so the S_FALSE below shows that a successful load clears
  // the flag; the loaded filter replaces this one.
  ASSERT_EQ(object_->put_Filter(VXT_PNG_FILTER_SUB), S_OK);
  EXPECT_EQ(object_->LoadExtraSettings(&good), S_OK);
  EXPECT_EQ(object_->IsExtraSettingsDirty(), S_FALSE);
  ScriptedStream shortRecord;
  shortRecord.bytes = ExtraRecord(kCtrl2Marker, VXT_PNG_COLOR_RGB, VXT_PNG_FILTER_NONE);
  // Ends the data two bytes into the four-byte filter, after a complete colour type.
  shortRecord.limit = 22;
  ScriptedStream failing;
  failing.bytes = shortRecord.bytes;
  failing.failWith = STG_E_READFAULT;
  // The first three rows each have one thing wrong in an otherwise valid record. A null stream
  // means the row's bytes are read through a local stream.
  const struct {
    const char* name;
    Bytes bytes;
    ScriptedStream* stream;
  } rows[] = {
      {"the record's marker", ExtraRecord(kJpegExportMarker, 3, 1), nullptr},
      {"colour type out of range", ExtraRecord(kCtrl2Marker, 6, 1), nullptr},
      {"filter out of range", ExtraRecord(kCtrl2Marker, 3, -1), nullptr},
      {"short", {}, &shortRecord},
      {"failing", {}, &failing},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    ScriptedStream own;
    own.bytes = r.bytes;
    EXPECT_EQ(object_->LoadExtraSettings(r.stream != nullptr ? r.stream : &own), E_FAIL);
    // Neither start value is the one expected below, so a getter that wrote nothing would be
    // caught.
    tagVXT_PNG_COLOR color = VXT_PNG_COLOR_AUTO;
    tagVXT_PNG_FILTER filter = VXT_PNG_FILTER_ADAPTIVE;
    object_->get_ColorType(&color);
    object_->get_Filter(&filter);
    EXPECT_EQ(color, VXT_PNG_COLOR_GRAY_ALPHA);
    EXPECT_EQ(filter, VXT_PNG_FILTER_UP);
  }
  EXPECT_EQ(object_->LoadExtraSettings(nullptr), E_POINTER);
  EXPECT_EQ(object_->get_ColorType(nullptr), E_POINTER);
  EXPECT_EQ(object_->get_Filter(nullptr), E_POINTER);
}

// The automatic colour type writes a palette only for a source the host said was one.
TEST_F(PngExportSettings, ThePaletteFollowsTheSourceFacts) {
  Bytes picture(8 * 8 * 4);
  for (size_t i = 0; i < picture.size(); i += 4) {
    // i steps by 4, so i % 3 runs 0, 1, 2 and the first byte of the pixels cycles through 0, 100,
    // 200: three colours in all, few enough for a palette.
    picture[i] = static_cast<uint8_t>(i % 3 * 100);
    // Full opacity everywhere, so the RGB row can be written without an alpha channel.
    picture[i + 3] = 255;
  }
  ASSERT_EQ(object_->put_ColorType(VXT_PNG_COLOR_AUTO), S_OK);
  // The order matters: the third row brings the palette back after RGB, so the last row's 3 shows
  // that a refused call keeps the earlier facts.
  const struct {
    tagVXT_COLOR_TYPE source;
    HRESULT result;
    int colorType;  // the header's, at byte 25
  } rows[] = {{VXT_COLOR_PALETTE, S_OK, 3},
              {VXT_COLOR_RGB, S_OK, 2},
              {VXT_COLOR_PALETTE, S_OK, 3},
              {static_cast<tagVXT_COLOR_TYPE>(7), E_INVALIDARG, 3}};
  for (const auto& r : rows) {
    SCOPED_TRACE(r.source);
    EXPECT_EQ(object_->SetSourceFacts(8, r.source, 3), r.result);
    ASSERT_EQ(ExportTo(dir_ / "source.png", 8, 8, picture), S_OK);
    const Bytes file = vxtest::ReadFileBytes(dir_ / "source.png");
    ASSERT_GT(file.size(), 26u);
    // Before byte 25 come the 8-byte signature, 8 bytes of chunk length and type, 8 of width and
    // height, and 1 of bit depth.
    EXPECT_EQ(file[25], r.colorType);
  }
}

}  // namespace
