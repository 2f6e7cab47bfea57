// Targa export object: its settings (bit depth, RLE), its 21-byte record and what Load makes
// of each record, and Export writing what the writer writes for the settings.
#include "export/tga/targa_export.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <vector>

#include "comrt/bstr.h"
#include "comrt/com_ptr.h"
#include "export/tga/targa_writer.h"
#include "platform/clock.h"
#include "tests/support/same_bytes.h"
#include "tests/support/scripted_stream.h"
#include "tests/support/test_support.h"

namespace {

using vxtest::ScriptedStream;

using Bytes = std::vector<uint8_t>;

// The first 16 bytes of a record. LoadRecords shows that a record starting with other bytes is
// refused.
const Bytes kMarker = {0x30, 0xAA, 0x21, 0x1A, 0x3B, 0x56, 0x94, 0x45,
                       0xB6, 0x48, 0xA3, 0x16, 0xB4, 0x4E, 0xEC, 0xBD};

// Makes a fresh export object with its default settings. object is a raw pointer beside the
// holder, so it may be used only while the Exporter is alive.
struct Exporter {
  comrt::ComPtr<IUnknown> holder;
  vx::TargaExport* object = nullptr;
  Exporter() {
    // The extra parentheses keep the comma between the template arguments from splitting the
    // macro's argument list.
    EXPECT_EQ((vx::CreateComObject<vx::TargaExport, vx::CountModel::Plain>(holder, &object)), S_OK);
  }
  vx::TargaExport* operator->() const { return object; }
};

// Builds the expected record by hand: 16 marker bytes, 1 of depth and 4 of RLE, lowest byte first,
// 21 in all. An RLE of -3 ends it with FD FF FF FF.
Bytes Record(uint8_t depth, int32_t rle) {
  Bytes r = kMarker;
  r.push_back(depth);
  for (int i = 0; i < 4; ++i)
    r.push_back(static_cast<uint8_t>(static_cast<uint32_t>(rle) >> (8 * i)));
  return r;
}

TEST(TargaExportSettings, DefaultsPutsAndTheRecordTheyMake) {
  Exporter e;
  // Both start values differ from the defaults, so the checks show that the getters really wrote.
  BYTE depth = 0;
  LONG rle = -1;
  EXPECT_EQ(e->get_BitDepth(&depth), S_OK);
  EXPECT_EQ(e->get_RLE(&rle), S_OK);
  EXPECT_EQ(depth, 32);
  EXPECT_EQ(rle, 0);
  EXPECT_EQ(e->IsDirty(), S_FALSE);

  struct Row {
    BYTE put;
    BYTE expected;
  };
  // The order matters, since an ignored value leaves what the row before had set: 8 keeps 16, 0
  // and 33 keep 24, 255 keeps 32.
  const Row rows[] = {{16, 16}, {8, 16}, {24, 24}, {0, 24}, {33, 24}, {32, 32}, {255, 32}};
  for (const Row& row : rows) {
    SCOPED_TRACE(static_cast<int>(row.put));
    ScriptedStream s;
    // Saving with TRUE clears the dirty flag, so the S_OK after the put can come only from that
    // put.
    ASSERT_EQ(e->Save(&s, TRUE), S_OK);
    ASSERT_EQ(e->IsDirty(), S_FALSE);
    EXPECT_EQ(e->put_BitDepth(row.put), S_OK);
    EXPECT_EQ(e->IsDirty(), S_OK);  // also for an ignored value
    EXPECT_EQ(e->get_BitDepth(&depth), S_OK);
    EXPECT_EQ(depth, row.expected);
  }
  // The number is kept as given and not reduced to 0 or 1.
  EXPECT_EQ(e->put_RLE(5), S_OK);
  EXPECT_EQ(e->get_RLE(&rle), S_OK);
  EXPECT_EQ(rle, 5);
  EXPECT_EQ(e->get_BitDepth(nullptr), E_POINTER);
  EXPECT_EQ(e->get_RLE(nullptr), E_POINTER);

  // With FALSE the record is written just the same. It holds depth 32, left by the last row of the
  // table, and the RLE of 5.
  ScriptedStream keep;
  EXPECT_EQ(e->Save(&keep, FALSE), S_OK);
  EXPECT_TRUE(vxtest::SameBytes(keep.bytes, Record(32, 5)));
}

// A record is taken whole or not at all, except that an unsupported depth is passed over. S_OK
// from IsDirty means unsaved changes, S_FALSE none.
TEST(TargaExportSettings, LoadRecords) {
  struct Row {
    const char* name;
    Bytes record;
    HRESULT failWith = S_OK;
    HRESULT expected;
    BYTE depthAfter;
    LONG rleAfter;
    HRESULT dirtyAfter;
  };
  // Depth and RLE behind the foreign marker are valid, so the marker alone must cause the refusal.
  Bytes foreign = Record(16, 1);
  std::memcpy(foreign.data(), &CLSID_BitmapExport, 16);
  Bytes cutInRle = Record(16, 7);
  // 19 bytes hold the marker, the depth and two of the four RLE bytes. Depth 16 is complete, yet
  // the object must stay at 32.
  cutInRle.resize(19);
  Bytes cutInMarker = Record(16, 7);
  cutInMarker.resize(9);
  const Row rows[] = {
      {.name = "valid",
       .record = Record(24, -3),
       .expected = S_OK,
       .depthAfter = 24,
       .rleAfter = -3,
       .dirtyAfter = S_FALSE},
      {.name = "depth 8 ignored, RLE loaded",
       .record = Record(8, 2),
       .expected = S_OK,
       .depthAfter = 32,
       .rleAfter = 2,
       .dirtyAfter = S_FALSE},
      {.name = "BitmapExport's own marker",
       .record = foreign,
       .expected = E_FAIL,
       .depthAfter = 32,
       .rleAfter = 0,
       .dirtyAfter = S_OK},
      {.name = "cut inside the marker",
       .record = cutInMarker,
       .expected = E_FAIL,
       .depthAfter = 32,
       .rleAfter = 0,
       .dirtyAfter = S_OK},
      {.name = "cut inside RLE takes nothing",
       .record = cutInRle,
       .expected = E_FAIL,
       .depthAfter = 32,
       .rleAfter = 0,
       .dirtyAfter = S_OK},
      {.name = "empty",
       .record = Bytes(),
       .expected = E_FAIL,
       .depthAfter = 32,
       .rleAfter = 0,
       .dirtyAfter = S_OK},
      {.name = "stream failure",
       .record = Record(24, 1),
       .failWith = STG_E_READFAULT,
       .expected = E_FAIL,
       .depthAfter = 32,
       .rleAfter = 0,
       .dirtyAfter = S_OK},
  };
  // Each row gets its own object, so 32 and 0 after a failure are the untouched defaults.
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Exporter e;
    e->put_RLE(0);  // dirty, so that a failed Load shows it kept the flag
    ScriptedStream s;
    s.bytes = row.record;
    s.failWith = row.failWith;
    // A read error of the stream comes back as E_FAIL, not as the stream's own code.
    EXPECT_EQ(e->Load(&s), row.expected);
    BYTE depth = 0;
    LONG rle = 0;
    e->get_BitDepth(&depth);
    e->get_RLE(&rle);
    EXPECT_EQ(depth, row.depthAfter);
    EXPECT_EQ(rle, row.rleAfter);
    EXPECT_EQ(e->IsDirty(), row.dirtyAfter);
  }
}

// At 16 bits the dither pattern depends on the clock. A constant time gives the two files of a row
// the same pattern, so they can be compared byte by byte.
uint32_t FiveMilliseconds() { return 5; }

TEST(TargaExportSettings, ExportWritesWhatTheWriterWritesForTheSettings) {
  vx::SetMillisecondsSourceForTesting(&FiveMilliseconds);
  vxtest::TempDir dir;
  Bytes picture(9 * 4 * 4);
  // Twelve equal bytes make three equal pixels, so each row of nine holds three runs and the
  // run-length files differ from plain ones.
  for (size_t i = 0; i < picture.size(); ++i) picture[i] = static_cast<uint8_t>(i / 12);
  struct Row {
    BYTE depth;
    LONG rle;
    // Any RLE other than 0 means run-length packets, negative numbers included: -7 and 5 act as 1
    // does.
    bool runLength;
  };
  const Row rows[] = {{16, 0, false}, {24, 1, true}, {32, -7, true}, {16, 5, true}};
  for (const Row& row : rows) {
    SCOPED_TRACE(testing::Message() << int{row.depth} << " bits, RLE " << row.rle);
    Exporter e;
    e->put_BitDepth(row.depth);
    e->put_RLE(row.rle);
    comrt::Bstr name(vxtest::Wide(dir / "object.tga"));
    ASSERT_EQ(e->Export(name.Get(), 9, 4, picture.data()), S_OK);
    vx::WriteTargaFile(vxtest::Wide(dir / "writer.tga").c_str(), 9, 4, picture.data(), row.depth,
                       row.runLength);
    EXPECT_TRUE(vxtest::SameBytes(vxtest::ReadFileBytes(dir / "object.tga"),
                                  vxtest::ReadFileBytes(dir / "writer.tga")));
  }
  vx::SetMillisecondsSourceForTesting(nullptr);
}

}  // namespace
