// Targa reading over small files built here and the conformance corpus.
#include "import/tga/targa_reader.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <vector>

#include "core/formats/tga_format.h"
#include "tests/support/read_back.h"
#include "tests/support/same_bytes.h"
#include "tests/support/test_support.h"
#include "tests/support/thrown.h"

namespace {

using Bytes = std::vector<uint8_t>;

// A Targa file described field by field: header, image ID of idLength bytes, map, pixels.
struct TgaFixture {
  // Left alone, the fields give a 1 x 1 uncompressed 24-bit image without ID or map. The tests
  // fill this aggregate with designated initialisers, which must follow declaration order, so
  // moving a field or adding a constructor breaks their rows.
  uint8_t idLength = 0;
  uint8_t mapType = 0;
  uint8_t imageType = 2;
  uint16_t firstEntry = 0;
  uint16_t mapLength = 0;
  uint8_t entrySize = 0;
  uint16_t width = 1;
  uint16_t height = 1;
  uint8_t depth = 24;
  uint8_t descriptor = 0;
  Bytes map = {};
  Bytes pixels = {};

  // Writes the fields without checking that they agree, so a test can announce four map entries
  // and store fewer bytes. Whatever is missing from map or pixels makes the file end early.
  Bytes Build() const {
    vx::TargaHeader h;
    h.idLength = idLength;
    h.colorMapType = mapType;
    h.imageType = imageType;
    h.firstEntryIndex = firstEntry;
    h.colorMapLength = mapLength;
    h.colorMapEntrySize = entrySize;
    h.width = width;
    h.height = height;
    h.pixelDepth = depth;
    h.descriptor = descriptor;
    uint8_t raw[vx::kTargaHeaderSize];
    h.Serialize(raw);
    Bytes out(raw, raw + sizeof raw);
    // Filler that counts up from 0xA0, so a reader that does not skip the full ID takes these
    // bytes for map or pixel data and the comparison fails.
    for (int i = 0; i < idLength; ++i) out.push_back(static_cast<uint8_t>(0xA0 + i));
    out.insert(out.end(), map.begin(), map.end());
    out.insert(out.end(), pixels.begin(), pixels.end());
    return out;
  }
};

using vxtest::ReadOutcome;

// Opening and reading are reported apart, as opened and read, which lets the tests tell a file
// refused by its header from one that fails while its pixels are decoded.
ReadOutcome ReadPath(const std::u16string& path) { return vxtest::ReadWith<vx::TargaReader>(path); }

// The directory object stays in scope until ReadPath has returned, so the file exists for the
// whole of opening and reading. The outcome is returned by value and does not need the file.
ReadOutcome ReadBytes(const Bytes& file) {
  vxtest::TempDir dir;
  const auto path = dir / "image.tga";
  vxtest::WriteFileBytes(path, file);
  return ReadPath(vxtest::Wide(path));
}

// The list is written as 0xAARRGGBB although the output is B, G, R, A: each value is emitted from
// its low byte up, so 0x04030201 becomes 01 02 03 04.
Bytes Px(std::initializer_list<uint32_t> bgra) {
  Bytes out;
  for (uint32_t v : bgra) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
  }
  return out;
}

// Every file here holds a single pixel, so the expected buffer is one four-byte value. Grey is
// copied to all three channels, and pixels without alpha of their own come out opaque.
TEST(TargaRead, ConvertsEachPixelDepth) {
  struct Row {
    const char* name;
    TgaFixture file;
    uint32_t expected;  // 0xAARRGGBB
    // Follows the pixel depth, not the descriptor: 8 for both 32-bit rows, though one states no
    // attribute bits, and 0 for 16-bit pixels even where bit 15 sets their alpha.
    int32_t alphaDeep;
  };
  // Bytes 1F 80 form the word 0x801F: blue is 31, which shifted left by 3 is 0xF8, and bit 15 is
  // set, so alpha is 0xFF. Bytes 00 FC form 0xFC00, red 31; the grey image type does not change
  // how a 16-bit pixel is split.
  const Row rows[] = {
      {.name = "grey 0x80",
       .file = {.imageType = 3, .depth = 8, .pixels = {0x80}},
       .expected = 0xFF808080,
       .alphaDeep = 0},
      {.name = "24-bit 10,20,30",
       .file = {.imageType = 2, .depth = 24, .pixels = {10, 20, 30}},
       .expected = 0xFF1E140A,
       .alphaDeep = 0},
      {.name = "32-bit keeps alpha",
       .file = {.imageType = 2, .depth = 32, .descriptor = 8, .pixels = {1, 2, 3, 4}},
       .expected = 0x04030201,
       .alphaDeep = 8},
      {.name = "32-bit alpha without attribute bits",
       .file = {.imageType = 2, .depth = 32, .pixels = {1, 2, 3, 0}},
       .expected = 0x00030201,
       .alphaDeep = 8},
      {.name = "16-bit 0x7FFF, no attribute bits",
       .file = {.imageType = 2, .depth = 16, .pixels = {0xFF, 0x7F}},
       .expected = 0xFFF8F8F8,
       .alphaDeep = 0},
      {.name = "16-bit 0xFFFF, no attribute bits",
       .file = {.imageType = 2, .depth = 16, .pixels = {0xFF, 0xFF}},
       .expected = 0xFFF8F8F8,
       .alphaDeep = 0},
      {.name = "16-bit pure green",
       .file = {.imageType = 2, .depth = 16, .pixels = {0xE0, 0x03}},
       .expected = 0xFF00F800,
       .alphaDeep = 0},
      {.name = "16-bit bit 15 clear, attribute bit",
       .file = {.imageType = 2, .depth = 16, .descriptor = 1, .pixels = {0xFF, 0x7F}},
       .expected = 0x00F8F8F8,
       .alphaDeep = 0},
      {.name = "16-bit bit 15 set, attribute bit",
       .file = {.imageType = 2, .depth = 16, .descriptor = 1, .pixels = {0x1F, 0x80}},
       .expected = 0xFF0000F8,
       .alphaDeep = 0},
      {.name = "16-bit grey type read as 5-5-5",
       .file = {.imageType = 3, .depth = 16, .descriptor = 8, .pixels = {0x00, 0xFC}},
       .expected = 0xFFF80000,
       .alphaDeep = 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const ReadOutcome r = ReadBytes(row.file.Build());
    // Without an open file the remaining values mean nothing, so the test ends here and skips the
    // rows that follow too.
    ASSERT_TRUE(r.opened);
    EXPECT_TRUE(r.read);
    EXPECT_EQ(r.alphaDeep, row.alphaDeep);
    EXPECT_TRUE(vxtest::SameBytes(r.buffer, Px({row.expected})));
  }
}

// Two descriptor bits are tested alone and together: 0x20 for a first row at the top, 0x10 for
// pixels stored right to left. The reader must turn all four layouts into the same bottom-up,
// left-to-right buffer.
TEST(TargaRead, OriginsAndRightToLeftPlaceRows) {
  // Stored rows: first row (a, b), second row (c, d), 24-bit.
  const Bytes stored = {1, 1, 1, 2, 2, 2, 3, 3, 3, 4, 4, 4};
  // Each pixel repeats one value in its three colour bytes, so a failure speaks of placement and
  // not of swapped channels.
  const uint32_t a = 0xFF010101, b = 0xFF020202, c = 0xFF030303, d = 0xFF040404;
  struct Row {
    const char* name;
    uint8_t descriptor;
    Bytes expected;  // bottom row first
  };
  // For 0x30 the stored row (a, b) is the top one and runs right to left, so it ends the buffer as
  // b, a; (c, d) starts it as d, c.
  const Row rows[] = {
      {"bottom-left", 0x00, Px({a, b, c, d})},
      {"top-left", 0x20, Px({c, d, a, b})},
      {"bottom-right", 0x10, Px({b, a, d, c})},
      {"top-right", 0x30, Px({d, c, b, a})},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    TgaFixture t;
    t.width = 2;
    t.height = 2;
    t.descriptor = row.descriptor;
    t.pixels = stored;
    const ReadOutcome r = ReadBytes(t.Build());
    ASSERT_TRUE(r.opened);
    EXPECT_TRUE(r.read);
    EXPECT_TRUE(vxtest::SameBytes(r.buffer, row.expected));
  }
}

// Covers how entries of each size are converted and how firstEntry shifts the index. With
// firstEntry 16 and two entries, 16 and 17 are found, while 15 and 18 give opaque black without
// failing the read.
TEST(TargaRead, ColourMapEntriesAndIndices) {
  struct Row {
    const char* name;
    TgaFixture file;  // made two pixels wide with a colour map
    Bytes expected;
  };
  // 16-bit entries follow the same alpha rule as 16-bit pixels: 0x001F is opaque when the
  // descriptor states no attribute bits, but has alpha 0 when it does. 16-bit indices are
  // little-endian, so 01 01 is 257 and, with firstEntry 256, means entry 1.
  const Row rows[] = {
      {.name = "24-bit entries",
       .file = {.imageType = 1,
                .mapLength = 2,
                .entrySize = 24,
                .depth = 8,
                .map = {1, 2, 3, 4, 5, 6},
                .pixels = {1, 0}},
       .expected = Px({0xFF060504, 0xFF030201})},
      {.name = "first entry index 16",
       .file = {.imageType = 1,
                .firstEntry = 16,
                .mapLength = 2,
                .entrySize = 24,
                .depth = 8,
                .map = {1, 2, 3, 4, 5, 6},
                .pixels = {16, 17}},
       .expected = Px({0xFF030201, 0xFF060504})},
      {.name = "index below first entry or past map is opaque black",
       .file = {.imageType = 1,
                .firstEntry = 16,
                .mapLength = 2,
                .entrySize = 24,
                .depth = 8,
                .map = {1, 2, 3, 4, 5, 6},
                .pixels = {15, 18}},
       .expected = Px({0xFF000000, 0xFF000000})},
      {.name = "32-bit entries keep alpha",
       .file = {.imageType = 1,
                .mapLength = 1,
                .entrySize = 32,
                .depth = 8,
                .map = {1, 2, 3, 4},
                .pixels = {0, 0}},
       .expected = Px({0x04030201, 0x04030201})},
      {.name = "15-bit entries opaque",
       .file = {.imageType = 1,
                .mapLength = 1,
                .entrySize = 15,
                .depth = 8,
                .descriptor = 1,
                .map = {0x00, 0x80},
                .pixels = {0, 0}},
       .expected = Px({0xFF000000, 0xFF000000})},
      {.name = "16-bit entries, no attribute bits",
       .file = {.imageType = 1,
                .mapLength = 1,
                .entrySize = 16,
                .depth = 8,
                .map = {0x1F, 0x00},
                .pixels = {0, 0}},
       .expected = Px({0xFF0000F8, 0xFF0000F8})},
      {.name = "16-bit entries, attribute bits",
       .file = {.imageType = 1,
                .mapLength = 2,
                .entrySize = 16,
                .depth = 8,
                .descriptor = 1,
                .map = {0x1F, 0x00, 0x1F, 0x80},
                .pixels = {0, 1}},
       .expected = Px({0x000000F8, 0xFF0000F8})},
      {.name = "16-bit indices",
       .file = {.imageType = 1,
                .firstEntry = 256,
                .mapLength = 2,
                .entrySize = 24,
                .depth = 16,
                .map = {1, 2, 3, 4, 5, 6},
                .pixels = {0x01, 0x01, 0x00, 0x01}},
       .expected = Px({0xFF060504, 0xFF030201})},
      {.name = "true-colour type with a map reads indices",
       .file = {.imageType = 2,
                .mapLength = 1,
                .entrySize = 24,
                .depth = 24,
                .map = {7, 8, 9},
                .pixels = {0, 0, 0, 9, 9, 9}},
       .expected = Px({0xFF090807, 0xFF000000})},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // The row is const, so a copy takes the two settings that all rows share. Without mapType 1
    // the pixels would not be read as indices.
    TgaFixture file = row.file;
    file.mapType = 1;
    file.width = 2;
    const ReadOutcome r = ReadBytes(file.Build());
    ASSERT_TRUE(r.opened);
    EXPECT_TRUE(r.read);
    EXPECT_TRUE(vxtest::SameBytes(r.buffer, row.expected));
  }
}

// A header byte below 0x80 announces literal pixels and one from 0x80 up a run, both with the
// count less one in the low seven bits: 0x05 is 6 literals, 0x81 a run of 2. The reader must keep
// an unfinished packet between rows.
TEST(TargaRead, RunLengthPacketsCrossRows) {
  const uint32_t A = 0xFF030201, B = 0xFF060504;
  struct Row {
    const char* name;
    Bytes packets;
    Bytes expected;
  };
  // The packets add up to exactly 8 pixels, 4 x 2, in each row. In the second, the 6 literals are
  // four of A and two of B, so the next header is read in the middle of the second row.
  const Row rows[] = {
      // A run of 5 fills a row of 4 and leaves one pixel for the next row.
      {"run split 4 + 1",
       {0x84, 1, 2, 3, 0x02, 4, 5, 6, 4, 5, 6, 4, 5, 6},
       Px({A, A, A, A, A, B, B, B})},
      // A raw packet of 6 gives its last 2 literal pixels to the next row; then a new header.
      {"raw split 4 + 2",
       {0x05, 1, 2, 3, 1, 2, 3, 1, 2, 3, 1, 2, 3, 4, 5, 6, 4, 5, 6, 0x81, 1, 2, 3},
       Px({A, A, A, A, B, B, A, A})},
      {"one run for the whole image", {0x87, 4, 5, 6}, Px({B, B, B, B, B, B, B, B})},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    TgaFixture t;
    // Type 10 is run-length true colour. The depth stays at the default 24, so a run carries one
    // three-byte pixel and a literal packet three bytes per pixel.
    t.imageType = 10;
    t.width = 4;
    t.height = 2;
    t.pixels = row.packets;
    const ReadOutcome r = ReadBytes(t.Build());
    ASSERT_TRUE(r.opened);
    EXPECT_TRUE(r.read);
    EXPECT_TRUE(vxtest::SameBytes(r.buffer, row.expected));
  }
}

// Uses the longest possible ID together with a map, so both the map and the index behind it are
// found only if all 255 bytes are skipped: the map at offset 273, the index at 276.
TEST(TargaRead, SkipsA255ByteImageId) {
  TgaFixture t;
  t.idLength = 255;
  t.mapType = 1;
  t.imageType = 1;
  t.depth = 8;
  t.entrySize = 24;
  t.mapLength = 1;
  t.map = {7, 8, 9};
  t.pixels = {0};
  const ReadOutcome r = ReadBytes(t.Build());
  ASSERT_TRUE(r.opened);
  EXPECT_TRUE(r.read);
  EXPECT_TRUE(vxtest::SameBytes(r.buffer, Px({0xFF090807})));
}

TEST(TargaRead, RejectedAtOpen) {
  struct Row {
    const char* name;
    Bytes file;
  };
  // Takes a one-pixel file that reads well and applies one edit, so each refusal has a single
  // cause.
  auto with = [](auto edit) {
    TgaFixture t;
    t.pixels = {1, 2, 3};
    edit(t);
    return t.Build();
  };
  // Compared again at the end, so a handle left open by a refused file fails the test.
  const size_t openBefore = vxtest::OpenFileCount();
  const Row rows[] = {
      {"image type 0", with([](TgaFixture& t) { t.imageType = 0; })},
      {"image type 4", with([](TgaFixture& t) { t.imageType = 4; })},
      {"image type 12", with([](TgaFixture& t) { t.imageType = 12; })},
      {"pixel depth 15", with([](TgaFixture& t) { t.depth = 15; })},
      {"descriptor bit 6", with([](TgaFixture& t) { t.descriptor = 0x40; })},
      {"descriptor bit 7", with([](TgaFixture& t) { t.descriptor = 0x80; })},
      {"header cut at 17 bytes", Bytes(17, 0)},
      {"empty file", Bytes()},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_FALSE(ReadBytes(row.file).opened);
  }
  vxtest::TempDir dir;
  EXPECT_FALSE(ReadPath(vxtest::Wide(dir / "missing.tga")).opened);
  // A null name is refused with the error value ERR_OPEN, which Open throws; no file is involved.
  vx::TargaReader unnamed;
  EXPECT_EQ(vxtest::Thrown<Errors>([&] { unnamed.Open(nullptr); }), ERR_OPEN);
  EXPECT_EQ(vxtest::OpenFileCount(), openBefore);
}

// Opening succeeds for all of these files, and the read is what fails. A failed read must leave
// the rows it had already decoded in the buffer.
TEST(TargaRead, FailsAtReadKeepingEarlierRows) {
  struct Row {
    const char* name;
    TgaFixture tga;
    size_t goodBytes;  // buffer bytes that must hold decoded rows (bottom-up order)
  };
  TgaFixture mapType2;
  mapType2.mapType = 2;
  mapType2.pixels = {1, 2, 3};
  // 4 entries of 24 bits take 12 bytes; the file ends after 5, so no pixel is reached and
  // goodBytes is 0.
  TgaFixture shortMap;
  shortMap.mapType = 1;
  shortMap.imageType = 1;
  shortMap.depth = 8;
  shortMap.entrySize = 24;
  shortMap.mapLength = 4;
  shortMap.map = {1, 2, 3, 4, 5};
  // Four one-byte entries are all present and an index follows, so this differs from shortMap in
  // failing on the entry size and not on missing data.
  TgaFixture badEntry = shortMap;
  badEntry.entrySize = 8;
  badEntry.map = {1, 2, 3, 4};
  badEntry.pixels = {0};
  // Each row of 2 pixels takes 6 bytes. The 11 bytes give the bottom row in full, hence 8 good
  // bytes of output, and leave the second row one byte short.
  TgaFixture cutRows;
  cutRows.width = 2;
  cutRows.height = 3;
  cutRows.pixels = {1, 1, 1, 1, 1, 1, 2, 2, 2, 2, 2};  // third row missing, second short
  // The run of 2 completes the bottom row; the literal packet after it needs 6 bytes and finds 2.
  TgaFixture cutRle;
  cutRle.imageType = 10;
  cutRle.width = 2;
  cutRle.height = 2;
  cutRle.pixels = {0x81, 1, 1, 1, 0x01, 2, 2};  // raw pixels missing
  const size_t openBefore = vxtest::OpenFileCount();
  const Row rows[] = {
      {"colour-map type 2", mapType2, 0},       {"colour map shorter than announced", shortMap, 0},
      {"colour-map entry size 8", badEntry, 0}, {"plain rows cut short", cutRows, 8},
      {"run-length data cut short", cutRle, 8},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const ReadOutcome r = ReadBytes(row.tga.Build());
    ASSERT_TRUE(r.opened);
    EXPECT_FALSE(r.read);
    // Each expected pixel is 1, 1, 1, 0xFF. Only the first goodBytes are compared, so rows at or
    // after the fault may hold anything.
    for (size_t i = 0; i < row.goodBytes; ++i) EXPECT_EQ(r.buffer[i], i % 4 == 3 ? 0xFF : 1) << i;
  }
  EXPECT_EQ(vxtest::OpenFileCount(), openBefore);
}

// An image without area is valid: it opens, reports 0 x 5 as stored, and reads successfully
// although the file ends after the header.
TEST(TargaRead, ZeroWidthReadsNothing) {
  TgaFixture t;
  t.width = 0;
  t.height = 5;
  const ReadOutcome r = ReadBytes(t.Build());
  ASSERT_TRUE(r.opened);
  EXPECT_EQ(r.width, 0);
  EXPECT_EQ(r.height, 5);
  EXPECT_TRUE(r.read);
}

// A reader gives its image once per Open. The repeated call has the same buffer, so
// ERR_BAD_ARGUMENT here comes from the reader's state and not from a bad pointer.
TEST(TargaRead, SecondReadFailsCleanly) {
  TgaFixture t;
  t.pixels = {1, 2, 3};
  vxtest::TempDir dir;
  vxtest::WriteFileBytes(dir / "a.tga", t.Build());
  vx::TargaReader reader;
  // The temporary string lives only to the end of this statement, so the pointer is valid during
  // Open and not afterwards.
  reader.Open(vxtest::Wide(dir / "a.tga").c_str());
  uint8_t pixel[4] = {};
  // Called without Thrown because it must succeed; an exception here would fail the test.
  reader.ReadImage(pixel);
  EXPECT_EQ(vxtest::Thrown<Errors>([&] { reader.ReadImage(pixel); }), ERR_BAD_ARGUMENT);
}

// Readable files are compared by size and digest. For the others the reference's error text
// decides the stage: those with "at Import" must open and then fail to read, the rest must not
// open.
TEST(TargaRead, CorpusMatchesReadingRules) {
  const auto corpus = vxtest::CorpusDir();
  if (corpus.empty()) GTEST_SKIP() << "corpus not present";
  const auto refs = vxtest::LoadReferences();
  int checked = 0;
  for (const auto& [rel, ref] : refs) {
    // Matches only names that begin with the folder, since the search may not start later than
    // position 0.
    if (rel.rfind("tga/", 0) != 0) continue;
    SCOPED_TRACE(rel);
    ++checked;
    const ReadOutcome r = ReadPath(vxtest::Wide(corpus / rel));
    if (ref.readable) {
      ASSERT_TRUE(r.opened);
      EXPECT_TRUE(r.read);
      EXPECT_EQ(r.width, ref.width);
      EXPECT_EQ(r.height, ref.height);
      EXPECT_EQ(vxtest::Sha256Hex(r.buffer.data(), r.buffer.size()), ref.sha256);
    } else if (ref.error.find("at Import") != std::string::npos) {
      EXPECT_TRUE(r.opened);
      EXPECT_FALSE(r.read);
    } else {
      EXPECT_FALSE(r.opened);
    }
  }
  // If the reference list were empty or its paths changed, the loop would check nothing and pass;
  // requiring more than 60 files prevents that.
  EXPECT_GT(checked, 60);
}

}  // namespace
