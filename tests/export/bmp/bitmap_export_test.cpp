// BMP export object: its setting (the bit depth), its 17-byte record and what Load makes of
// each record, and Export writing what the writer writes for the setting.
#include "export/bmp/bitmap_export.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

#include "comrt/bstr.h"
#include "comrt/com_ptr.h"
#include "export/bmp/bitmap_writer.h"
#include "platform/clock.h"
#include "tests/support/same_bytes.h"
#include "tests/support/scripted_stream.h"
#include "tests/support/test_support.h"

namespace {

using vxtest::ScriptedStream;

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

// Checks the BMP export object through its COM methods: which depths it accepts, when it counts as
// dirty, what it saves and loads, and what file it exports. The fixture creates one object per
// test, and the tables of rows run against that same object, so state carries from row to row
// unless a row resets it. Records are built by hand and fed through a ScriptedStream. The export
// test fixes the clock, then compares the object's file with one written directly by
// WriteBitmapFile.
const Bytes kTargaMarker = {0x30, 0xAA, 0x21, 0x1A, 0x3B, 0x56, 0x94, 0x45,
                            0xB6, 0x48, 0xA3, 0x16, 0xB4, 0x4E, 0xEC, 0xBD};
const Bytes kOwnId = {0xCF, 0xF5, 0x8E, 0x9D, 0x75, 0xF4, 0xE5, 0x47,
                      0xA9, 0x35, 0x28, 0x26, 0xB4, 0x14, 0x41, 0xFA};
// The literal does not fit a signed 32-bit HRESULT, hence the cast. Being different from E_FAIL,
// it shows whether Load passes the stream's code on.
constexpr HRESULT kAccessDenied = static_cast<HRESULT>(0x80030005);

// One field after a 16-byte marker gives the full 17 bytes. The row for a cut record uses the bare
// marker instead.
Bytes Record(const Bytes& marker, std::initializer_list<uint8_t> fields) {
  Bytes r = marker;
  r.insert(r.end(), fields);
  return r;
}

class BmpExportSettings : public ::testing::Test {
 protected:
  void SetUp() override {
    vx::BitmapExport* raw = nullptr;
    // The extra parentheses keep the comma between the template arguments from splitting the
    // macro's arguments.
    ASSERT_EQ((vx::CreateComObject<vx::BitmapExport, vx::CountModel::Plain>(holder_, &raw)), S_OK);
    exporter_ = raw;
  }
  // Drops the clock override so that a fixed time does not carry over into later tests.
  void TearDown() override { vx::SetMillisecondsSourceForTesting(nullptr); }

  BYTE Depth() {
    BYTE d = 0;
    EXPECT_EQ(exporter_->get_BitDepth(&d), S_OK);
    return d;
  }
  HRESULT ExportTo(const fs::path& path, LONG w, LONG h, const Bytes& data) {
    comrt::Bstr name(vxtest::Wide(path));
    // Export takes a non-const pixel pointer, so the cast is needed to pass constant test data.
    // The name lives until the call returns.
    return exporter_->Export(name.Get(), w, h, const_cast<BYTE*>(data.data()));
  }

  // Holds the reference that keeps exporter_ valid.
  comrt::ComPtr<IUnknown> holder_;
  vx::BitmapExport* exporter_ = nullptr;
  vxtest::TempDir dir_;
};

// A picture whose channels vary by position, so row order and padding show.
Bytes Picture(LONG w, LONG h) {
  // Widening the first factor makes the whole product size_t arithmetic.
  Bytes p(static_cast<size_t>(w) * h * 4);
  // i * 37 alone repeats every 256 bytes, or 64 pixels; the shifted term breaks that up. Byte 0 is
  // 0, while byte 256 is 0 + 8 = 8.
  for (size_t i = 0; i < p.size(); ++i) p[i] = static_cast<uint8_t>(i * 37 + (i >> 5));
  return p;
}

TEST_F(BmpExportSettings, SavesSeventeenBytesLedByTheTargaIdentifier) {
  ASSERT_EQ(exporter_->put_BitDepth(24), S_OK);
  ScriptedStream stream;
  ASSERT_EQ(exporter_->Save(&stream, TRUE), S_OK);
  EXPECT_TRUE(vxtest::SameBytes(stream.bytes, Record(kTargaMarker, {24})));
}

TEST_F(BmpExportSettings, LoadsRecordsWithTheStreamsOwnFailureCodes) {
  struct Row {
    const char* name;
    Bytes record;
    HRESULT failWith = S_OK;
    bool shortTransfer = false;
    HRESULT expected;
    BYTE depthAfter;  // starts at 24
    HRESULT dirtyAfter;
  };
  const Row rows[] = {
      {.name = "16",
       .record = Record(kTargaMarker, {16}),
       .expected = S_OK,
       .depthAfter = 16,
       .dirtyAfter = S_FALSE},
      {.name = "unknown depth keeps the setting",
       .record = Record(kTargaMarker, {8}),
       .expected = S_OK,
       .depthAfter = 24,
       .dirtyAfter = S_FALSE},
      {.name = "own identifier is a foreign marker",
       .record = Record(kOwnId, {16}),
       .expected = E_FAIL,
       .depthAfter = 24,
       .dirtyAfter = S_OK},
      {.name = "record cut after the marker",
       .record = kTargaMarker,
       .expected = E_FAIL,
       .depthAfter = 24,
       .dirtyAfter = S_OK},
      {.name = "short read",
       .record = Record(kTargaMarker, {16}),
       .shortTransfer = true,
       .expected = E_FAIL,
       .depthAfter = 24,
       .dirtyAfter = S_OK},
      {.name = "failing stream",
       .record = Record(kTargaMarker, {16}),
       .failWith = kAccessDenied,
       .expected = kAccessDenied,
       .depthAfter = 24,
       .dirtyAfter = S_OK},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // Puts the depth back to 24 after a row that loaded 16, and marks the object dirty, so a clean
    // flag afterwards can only come from Load.
    ASSERT_EQ(exporter_->put_BitDepth(24), S_OK);
    ScriptedStream stream;
    stream.bytes = row.record;
    stream.failWith = row.failWith;
    stream.shortBy = row.shortTransfer ? 1 : 0;
    EXPECT_EQ(exporter_->Load(&stream), row.expected);
    EXPECT_EQ(Depth(), row.depthAfter);
    EXPECT_EQ(exporter_->IsDirty(), row.dirtyAfter);
  }
}

TEST_F(BmpExportSettings, TakesDepths16To32AndMarksDirtyForAnyPut) {
  EXPECT_EQ(Depth(), 32);
  EXPECT_EQ(exporter_->get_BitDepth(nullptr), E_POINTER);
  struct Row {
    BYTE put;
    BYTE expected;
  };
  // The rows depend on their order, since an ignored value keeps the depth of the row before: 0
  // leaves 16, 33 leaves 24 and 255 leaves 32.
  const Row rows[] = {{8, 32}, {16, 16}, {0, 16}, {24, 24}, {33, 24}, {32, 32}, {255, 32}};
  for (const Row& row : rows) {
    SCOPED_TRACE(static_cast<int>(row.put));
    ScriptedStream stream;
    // Clears the dirty flag left by the previous row, so the check below is about this put alone.
    ASSERT_EQ(exporter_->Save(&stream, TRUE), S_OK);
    EXPECT_EQ(exporter_->put_BitDepth(row.put), S_OK);
    EXPECT_EQ(exporter_->IsDirty(), S_OK);  // also for an ignored value
    EXPECT_EQ(Depth(), row.expected);
  }
}

uint32_t FiveMilliseconds() { return 5; }

TEST_F(BmpExportSettings, ExportWritesWhatTheWriterWritesForItsDepth) {
  // At 16 bits the dither depends on the clock, so both files need the same time to come out
  // equal.
  vx::SetMillisecondsSourceForTesting(&FiveMilliseconds);
  const Bytes picture = Picture(13, 7);
  for (BYTE depth : {BYTE{16}, BYTE{24}, BYTE{32}}) {
    SCOPED_TRACE(static_cast<int>(depth));
    ASSERT_EQ(exporter_->put_BitDepth(depth), S_OK);
    ASSERT_EQ(ExportTo(dir_ / "object.bmp", 13, 7, picture), S_OK);
    vx::WriteBitmapFile(vxtest::Wide(dir_ / "writer.bmp").c_str(), 13, 7, picture.data(), depth);
    EXPECT_TRUE(vxtest::SameBytes(vxtest::ReadFileBytes(dir_ / "object.bmp"),
                                  vxtest::ReadFileBytes(dir_ / "writer.bmp")));
  }
}

}  // namespace
