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

const Bytes kJpegExportMarker = {0xAE, 0xE2, 0x87, 0x9E, 0xD8, 0xFE, 0xC5, 0x4A,
                                 0xA9, 0x89, 0x92, 0x2E, 0x36, 0xAE, 0xA5, 0x05};

Bytes Record(const Bytes& marker, int32_t level, int32_t interlace) {
  Bytes r = marker;
  for (int32_t v : {level, interlace}) {
    for (int i = 0; i < 4; ++i)
      r.push_back(static_cast<uint8_t>(static_cast<uint32_t>(v) >> (8 * i)));
  }
  return r;
}

class PngExportSettings : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ((vx::CreateComObject<vx::PngExport, vx::CountModel::Plain>(holder_, &object_)), S_OK);
  }

  HRESULT ExportTo(const fs::path& path, LONG w, LONG h, const Bytes& data) {
    comrt::Bstr name(vxtest::Wide(path));
    return object_->Export(name.Get(), w, h, const_cast<BYTE*>(data.data()));
  }
  Bytes SavedRecord() {
    ScriptedStream s;
    EXPECT_EQ(object_->Save(&s, FALSE), S_OK);
    return s.bytes;
  }
  LONG Level() {
    LONG v = -100;
    EXPECT_EQ(object_->get_CompressionLevel(&v), S_OK);
    return v;
  }
  LONG Interlaced() {
    LONG v = -100;
    EXPECT_EQ(object_->get_Interlaced(&v), S_OK);
    return v;
  }

  comrt::ComPtr<IUnknown> holder_;
  vx::PngExport* object_ = nullptr;
  vxtest::TempDir dir_;
};

// A buffer whose rows, columns and alpha all differ, so order and channel mix-ups show.
Bytes Picture(LONG w, LONG h) {
  Bytes b(static_cast<size_t>(w) * static_cast<size_t>(h) * 4);
  for (size_t i = 0; i < b.size(); ++i) b[i] = static_cast<uint8_t>(i * 7 + i / 13);
  return b;
}

TEST_F(PngExportSettings, SettingsClampAndRecordHoldsThem) {
  EXPECT_TRUE(vxtest::SameBytes(SavedRecord(), Record(kJpegExportMarker, 6, 0)));
  EXPECT_EQ(object_->get_CompressionLevel(nullptr), E_POINTER);
  EXPECT_EQ(object_->get_Interlaced(nullptr), E_POINTER);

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
    EXPECT_EQ(object_->Load(r.stream), E_FAIL);
    EXPECT_EQ(Level(), r.levelAfter);
    EXPECT_EQ(object_->IsDirty(), S_OK);
  }
}

TEST_F(PngExportSettings, OutOfRangeRecordValuesReachLibpng) {
  const Bytes picture = Picture(6, 6);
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
    settings.colorType = PNG_COLOR_TYPE_RGB_ALPHA;
    settings.bitDepth = 8;
    settings.compressionLevel = r.level;
    settings.interlaceType = r.interlace != 0 ? 1 : 0;
    vx::WritePngFile(vxtest::Wide(dir_ / "writer.png").c_str(), 9, 7, picture.data(), settings);
    EXPECT_TRUE(vxtest::SameBytes(vxtest::ReadFileBytes(dir_ / "object.png"),
                                  vxtest::ReadFileBytes(dir_ / "writer.png")));
  }
}

}  // namespace
