// BMP reading: every depth and bit position on fixtures built here, BI_BITFIELDS masks, RLE8
// escapes, header checks, and the corpus against the reference hashes.
#include "import/bmp/bitmap_reader.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

#include "core/formats/bmp_format.h"
#include "import/bmp/bitmap_decoder.h"
#include "tests/support/read_back.h"
#include "tests/support/same_bytes.h"
#include "tests/support/test_support.h"
#include "tests/support/thrown.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

// A BMP file described field by field; pixels are the raw (padded or encoded) file rows.
struct BmpFixture {
  // The defaults describe a 1 x 1, 24-bit uncompressed file, and a test row names only what
  // differs. Designated initializers must follow declaration order, so moving a field here breaks
  // the rows that name it.
  uint16_t bits = 24;
  int32_t width = 1;
  int32_t height = 1;
  uint32_t compression = vx::BMP_COMPRESSION_RGB;
  // The size the header claims, which need not be what is written: Build always lays out at least
  // 40 bytes, so a claim of 12 still comes with a whole header behind it.
  uint32_t biSize = 40;
  // Written as given and not derived from palette, so that a row can state a count that disagrees
  // with its table.
  uint32_t clrUsed = 0;
  std::vector<uint32_t> palette = {};  // 0x00RRGGBB words
  std::vector<uint32_t> masks = {};    // red, green, blue[, alpha]
  Bytes pixels = {};
  uint16_t magic = vx::kBitmapMagic;
};

// Overwrites in place or grows the file, as needed. Masks fall inside a 56 or 124-byte header but
// extend a file whose header has 40 bytes, and at equal to the size appends.
void Put32(Bytes& b, size_t at, uint32_t v) {
  if (b.size() < at + 4) b.resize(at + 4);
  vx::StoreLe32(b.data() + at, v);
}

// Lays out the file header, the information header, the masks, the colour table and the pixels in
// that order. With biSize 124 and two palette entries the table starts at 138 and the pixels at
// 146. Nothing is checked for consistency, since the refusal tests need files that contradict
// themselves.
Bytes Build(const BmpFixture& s) {
  Bytes f(14 + std::max<uint32_t>(s.biSize, 40), 0);
  vx::StoreLe16(f.data(), s.magic);
  vx::BitmapInfoHeader h;
  h.biSize = s.biSize;
  h.biWidth = s.width;
  h.biHeight = s.height;
  h.biPlanes = 1;
  h.biBitCount = s.bits;
  h.biCompression = s.compression;
  h.biClrUsed = s.clrUsed;
  uint8_t info[vx::kBitmapInfoHeaderSize];
  h.Serialize(info);
  std::copy(info, info + sizeof info, f.begin() + 14);
  // Masks sit at header offset 40 whether or not the header is longer than 40 bytes.
  for (size_t i = 0; i < s.masks.size(); ++i) Put32(f, 54 + 4 * i, s.masks[i]);
  // Appending at the current end puts the table after a long header, or after masks that follow a
  // short one.
  for (uint32_t entry : s.palette) Put32(f, f.size(), entry);
  // Must come after the masks and table and before the pixels, as the size at this point is the
  // pixel offset the reader needs.
  vx::StoreLe32(f.data() + 10, static_cast<uint32_t>(f.size()));
  f.insert(f.end(), s.pixels.begin(), s.pixels.end());
  // The total file size is known only once the pixels are in.
  vx::StoreLe32(f.data() + 2, static_cast<uint32_t>(f.size()));
  return f;
}

// One output pixel.
Bytes Px(uint8_t b, uint8_t g, uint8_t r, uint8_t a = 255) { return {b, g, r, a}; }

// Joins pixels into one expected buffer, in the order the reader writes them.
Bytes Cat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

using vxtest::ReadOutcome;

// Open and ReadImage failures come back as flags in the outcome instead of exceptions, so the
// tests can tell at which of the two steps a file was refused.
ReadOutcome ReadFile(const fs::path& path) { return vxtest::ReadWith<vx::BitmapReader>(path); }

// Writes each fixture to a file of its own in a directory that lives as long as the test, because
// the reader opens files by path.
class BmpReadTest : public ::testing::Test {
 protected:
  ReadOutcome Run(const BmpFixture& fixture) { return RunBytes(Build(fixture)); }
  ReadOutcome RunBytes(const Bytes& bytes) {
    const fs::path path = dir_ / ("f" + std::to_string(count_++) + ".bmp");
    vxtest::WriteFileBytes(path, bytes);
    return ReadFile(path);
  }
  vxtest::TempDir dir_;
  // Numbers the files, so that several runs in one test do not share a name.
  int count_ = 0;
};

TEST_F(BmpReadTest, DecodesEveryDepthAndBitPosition) {
  // Palette words are red, green, blue from the high byte down, while output pixels start with
  // blue: 0x102030 comes out as 0x30, 0x20, 0x10.
  const std::vector<uint32_t> pal2 = {0x102030, 0xA0B0C0};
  std::vector<uint32_t> pal16(16);
  // Entry i is the grey i, so an expected pixel of 12, 12, 12 names the index that was read.
  for (uint32_t i = 0; i < 16; ++i) pal16[i] = i * 0x010101;
  struct Row {
    const char* name;
    BmpFixture fixture;
    // Depth of the alpha channel that the reader reports: 8 for the 32-bit row and 0 for the
    // others, even though the output always has a fourth byte.
    int32_t alphaDeep;
    Bytes expected;  // bottom row first
  };
  // Bits are taken from the top down: 0xA5 gives entries 1, 0, 1, 0, 0, 1, 0, 1 and the top bit of
  // 0x80 gives the ninth pixel. A 5-bit channel is shifted up by 3 without filling the low bits,
  // so 31 becomes 248 and not 255. The bytes 0x20, 0x04 form the word 0x0420, whose bits 5 and 10
  // are the lowest of green and red, each giving 8.
  const Row rows[] = {
      // Width 9: the second byte of each row gives only its top bit.
      {"1-bit width 9",
       {.bits = 1, .width = 9, .clrUsed = 2, .palette = pal2, .pixels = {0xA5, 0x80, 0, 0}},
       0,
       Cat({Px(0xC0, 0xB0, 0xA0), Px(0x30, 0x20, 0x10), Px(0xC0, 0xB0, 0xA0), Px(0x30, 0x20, 0x10),
            Px(0x30, 0x20, 0x10), Px(0xC0, 0xB0, 0xA0), Px(0x30, 0x20, 0x10), Px(0xC0, 0xB0, 0xA0),
            Px(0xC0, 0xB0, 0xA0)})},
      {"4-bit width 3, high nibble first",
       {.bits = 4, .width = 3, .clrUsed = 16, .palette = pal16, .pixels = {0x3C, 0x70, 0, 0}},
       0,
       Cat({Px(3, 3, 3), Px(12, 12, 12), Px(7, 7, 7)})},
      {"8-bit, palette reserved byte ignored, two rows with padding",
       {.bits = 8,
        .width = 2,
        .height = 2,
        .clrUsed = 3,
        .palette = {0xFF112233, 0x445566, 0x778899},
        .pixels = {2, 0, 0, 0, 1, 1, 0, 0}},
       0,
       Cat({Px(0x99, 0x88, 0x77), Px(0x33, 0x22, 0x11), Px(0x66, 0x55, 0x44),
            Px(0x66, 0x55, 0x44)})},
      {"16-bit 5-5-5, bit 15 ignored",
       {.bits = 16, .width = 3, .pixels = {0xFF, 0x7F, 0xFF, 0xFF, 0x00, 0x80, 0, 0}},
       0,
       Cat({Px(248, 248, 248), Px(248, 248, 248), Px(0, 0, 0)})},
      {"16-bit channels in their bit positions",
       {.bits = 16, .width = 2, .pixels = {0x01, 0x00, 0x20, 0x04}},
       0,
       Cat({Px(8, 0, 0), Px(0, 8, 8)})},
      {"24-bit width 1, pad byte",
       {.height = 2, .pixels = {1, 2, 3, 0xEE, 4, 5, 6, 0xEE}},
       0,
       Cat({Px(1, 2, 3), Px(4, 5, 6)})},
      {"32-bit fourth byte is alpha, also 0",
       {.bits = 32, .width = 2, .pixels = {1, 2, 3, 0, 4, 5, 6, 0x80}},
       8,
       Cat({Px(1, 2, 3, 0), Px(4, 5, 6, 0x80)})},
      {"8-bit with a 124-byte header: table right after it",
       {.bits = 8,
        .biSize = 124,
        .clrUsed = 2,
        .palette = {0x000000, 0x0A0B0C},
        .pixels = {1, 0, 0, 0}},
       0,
       Px(0x0C, 0x0B, 0x0A)},
      {"8-bit index beyond the colour count is opaque black",
       {.bits = 8, .width = 2, .clrUsed = 1, .palette = {0x0A0B0C}, .pixels = {0, 200, 0, 0}},
       0,
       Cat({Px(0x0C, 0x0B, 0x0A), Px(0, 0, 0)})},
      {"1-bit clrUsed 0 reads two entries",
       {.bits = 1, .width = 2, .palette = pal2, .pixels = {0x40, 0, 0, 0}},
       0,
       Cat({Px(0x30, 0x20, 0x10), Px(0xC0, 0xB0, 0xA0)})},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const ReadOutcome r = Run(row.fixture);
    // Stops here on a refused file, since the size and buffer compared below would mean nothing.
    ASSERT_TRUE(r.opened);
    EXPECT_TRUE(r.read);
    EXPECT_EQ(r.width, row.fixture.width);
    EXPECT_EQ(r.height, row.fixture.height);
    EXPECT_EQ(r.alphaDeep, row.alphaDeep);
    EXPECT_TRUE(vxtest::SameBytes(r.buffer, row.expected));
  }
}

// Colour channels narrower than 8 bits are shifted up, wider ones are cut to their top 8 bits, and
// alpha is scaled to the full range instead. So a 6-bit 63 gives 252 and a 10-bit 1023 gives 255,
// while a 4-bit alpha of 5 gives 5 * 255 / 15 = 85 and a 1-bit alpha gives 0 or 255.
TEST_F(BmpReadTest, BitfieldsGoThroughTheMasks) {
  constexpr uint32_t kBitfields = vx::BMP_COMPRESSION_BITFIELDS;
  struct Row {
    const char* name;
    BmpFixture fixture;
    Bytes expected;
  };
  // Without an alpha mask, a 32-bit pixel keeps its fourth byte as alpha unless a colour mask
  // covers that byte. In that row the bytes 1, 2, 3, 4 form 0x04030201, so red is 4, green 2 and
  // blue 3, and alpha becomes 255. In the last row compression 0 makes 0x07E0 a 5-5-5 word: green
  // 31 gives 248, and bit 10 falls to red and gives 8.
  const Row rows[] = {
      {"5-5-5 masks equal the fixed layout",
       {.bits = 16,
        .width = 2,
        .compression = kBitfields,
        .masks = {0x7C00, 0x03E0, 0x001F},
        .pixels = {0xFF, 0x7F, 0x1F, 0x00}},
       Cat({Px(248, 248, 248), Px(248, 0, 0)})},
      {"5-6-5: 63 green gives 252",
       {.bits = 16,
        .width = 2,
        .compression = kBitfields,
        .masks = {0xF800, 0x07E0, 0x001F},
        .pixels = {0xE0, 0x07, 0x00, 0xF8}},
       Cat({Px(0, 252, 0), Px(0, 0, 248)})},
      {"1-5-5-5 with an alpha mask inside a V5 header",
       {.bits = 16,
        .width = 2,
        .compression = kBitfields,
        .biSize = 124,
        .masks = {0x7C00, 0x03E0, 0x001F, 0x8000},
        .pixels = {0x1F, 0x80, 0x1F, 0x00}},
       Cat({Px(248, 0, 0, 255), Px(248, 0, 0, 0)})},
      {"4-bit alpha scaled to 0..255",
       {.bits = 16,
        .width = 2,
        .compression = kBitfields,
        .biSize = 56,
        .masks = {0x0F00, 0x00F0, 0x000F, 0xF000},
        .pixels = {0x00, 0xF0, 0x00, 0x50}},
       Cat({Px(0, 0, 0, 255), Px(0, 0, 0, 85)})},
      {"8-8-8-8 B,G,R,A masks in a V5 header",
       {.bits = 32,
        .compression = kBitfields,
        .biSize = 124,
        .masks = {0xFF0000, 0xFF00, 0xFF, 0xFF000000},
        .pixels = {1, 2, 3, 4}},
       Px(1, 2, 3, 4)},
      {"8-8-8 masks after a 40-byte header keep the fourth byte",
       {.bits = 32,
        .compression = kBitfields,
        .masks = {0xFF0000, 0xFF00, 0xFF},
        .pixels = {1, 2, 3, 0}},
       Px(1, 2, 3, 0)},
      {"a colour mask on the fourth byte makes the pixel opaque",
       {.bits = 32,
        .compression = kBitfields,
        .masks = {0xFF000000, 0xFF00, 0xFF0000},
        .pixels = {1, 2, 3, 4}},
       Px(3, 2, 4, 255)},
      {"a 10-bit channel keeps its top 8 bits",
       {.bits = 32,
        .compression = kBitfields,
        .masks = {0x3FF00000, 0x000FFC00, 0x000003FF},
        .pixels = {0xFF, 0x03, 0x00, 0x00}},
       Px(255, 0, 0, 255)},
      {"16-bit compression 0 ignores any masks",
       {.bits = 16, .masks = {0xF800, 0x07E0, 0x001F}, .pixels = {0xE0, 0x07, 0, 0}},
       Px(0, 248, 8)},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const ReadOutcome r = Run(row.fixture);
    ASSERT_TRUE(r.opened);
    EXPECT_TRUE(r.read);
    EXPECT_TRUE(vxtest::SameBytes(r.buffer, row.expected));
  }
}

TEST_F(BmpReadTest, RefusesHeadersAtOpen) {
  constexpr uint32_t kBitfields = vx::BMP_COMPRESSION_BITFIELDS;
  // One complete row for a 1 x 1 picture, so that the header is the reason for a refusal and not
  // short pixel data.
  const Bytes px4 = {0, 0, 0, 0};
  struct Row {
    const char* name;
    BmpFixture fixture;
  };
  BmpFixture badMagic{.pixels = px4};
  badMagic.magic = 0x4142;
  // The masks must each be non-empty, free of gaps and disjoint. 0xF800 and 0x0FE0 share bit 11,
  // 0x0015 has holes at bits 1 and 3, and the alpha mask 0xFF lies on top of blue.
  const Row rows[] = {
      {"negative height", {.height = -1, .pixels = px4}},
      {"core header", {.biSize = 12, .pixels = px4}},
      {"bit depth 2", {.bits = 2, .palette = {0, 0, 0, 0}, .pixels = px4}},
      {"8-bit compression 2", {.bits = 8, .compression = 2, .pixels = px4}},
      {"RLE4", {.bits = 4, .compression = vx::BMP_COMPRESSION_RLE4, .pixels = px4}},
      {"signature", badMagic},
      {"empty blue mask",
       {.bits = 16, .compression = kBitfields, .masks = {0xFF00, 0x00FF, 0}, .pixels = px4}},
      {"overlapping masks",
       {.bits = 16, .compression = kBitfields, .masks = {0xF800, 0x0FE0, 0x001F}, .pixels = px4}},
      {"mask with a gap",
       {.bits = 16, .compression = kBitfields, .masks = {0xF800, 0x07E0, 0x0015}, .pixels = px4}},
      {"alpha overlapping a colour",
       {.bits = 32,
        .compression = kBitfields,
        .biSize = 56,
        .masks = {0xFF0000, 0xFF00, 0xFF, 0xFF},
        .pixels = px4}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_FALSE(Run(row.fixture).opened);
  }
  SCOPED_TRACE("truncated headers and oversized biSize");
  // A sound file of 14 + 40 + 4 = 58 bytes. Its first 53 bytes are one short of the two headers.
  const Bytes good = Build({.pixels = px4});
  EXPECT_FALSE(RunBytes(Bytes(good.begin(), good.begin() + 53)).opened);
  Bytes longHeader = good;
  // Offset 14 holds biSize. A claim of 58 bytes counted from there would end at 72, beyond the
  // 58-byte file.
  vx::StoreLe32(longHeader.data() + 14, static_cast<uint32_t>(longHeader.size()));
  EXPECT_FALSE(RunBytes(longHeader).opened);
  // The file ends at byte 54, just where the three masks would start.
  const Bytes noMasks = Build({.bits = 16, .compression = kBitfields, .pixels = {}});
  EXPECT_FALSE(RunBytes(noMasks).opened);
}

// Open judges the headers alone; missing pixels or a colour table that does not fit are found only
// by ReadImage, hence opened is true and read is false.
TEST_F(BmpReadTest, RefusesBadDataAtRead) {
  struct Row {
    const char* name;
    BmpFixture fixture;
  };
  // Two 24-bit pixels take 8 bytes with padding, so two rows need 16 and the 12 given end inside
  // the second. In the other row 0x40000000 entries of 4 bytes make 2^32, which is 0 in 32-bit
  // arithmetic and must still count as too long.
  const Row rows[] = {
      {"last row cut short", {.width = 2, .height = 2, .pixels = Bytes(12, 0)}},
      {"colour table longer than the file",
       {.bits = 8, .clrUsed = 0x40000000, .palette = {1, 2}, .pixels = {0, 0, 0, 0}}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const ReadOutcome r = Run(row.fixture);
    ASSERT_TRUE(r.opened);
    EXPECT_FALSE(r.read);
  }
  {
    // No buffer can hold a negative width; the reader refuses before it writes anything.
    SCOPED_TRACE("negative width");
    const fs::path path = dir_ / "negative.bmp";
    vxtest::WriteFileBytes(path, Build({.width = -4, .pixels = Bytes(16, 0)}));
    vx::BitmapReader reader;
    reader.Open(vxtest::Wide(path).c_str());
    // Open passes the width on as stored, so a caller has to check it before sizing a buffer from
    // it.
    EXPECT_EQ(reader.width(), -4);
    EXPECT_EQ(vxtest::Thrown<Errors>([&] { reader.ReadImage(nullptr); }), ERR_UNSUPPORTED);
  }
  SCOPED_TRACE("rows before the failure stay");
  // Each row takes 4 bytes here and only the first is present. It is the bottom row, so its pixel
  // stands at the start of the buffer when the second row fails.
  const ReadOutcome cut = Run({.height = 2, .pixels = {7, 8, 9, 0}});
  EXPECT_FALSE(cut.read);
  EXPECT_EQ(Bytes(cut.buffer.begin(), cut.buffer.begin() + 4), Px(7, 8, 9));
}

// A row is filled to its padded length, 8 bytes for a width of 5. Once it is full, the next two
// bytes are skipped whatever they hold; an end of line before that is accepted when at most 3
// bytes are lacking, which is as much as padding can be. Deltas, runs past the row end and data
// that stops early are refused at ReadImage.
TEST_F(BmpReadTest, Rle8Escapes) {
  // Entry i is the grey i, which lets the rows state palette indices instead of pixels.
  const std::vector<uint32_t> pal = {0x000000, 0x010101, 0x020202, 0x030303, 0x040404, 0x050505};
  struct Row {
    const char* name;
    int32_t width;
    int32_t height;
    Bytes data;
    // Stays false in the rows that must fail, which therefore need no indices.
    bool reads = false;
    Bytes indices = {};  // expected palette indices, bottom row first
  };
  // With width 5, the data 5 1, 3 5 writes five pixels and three padding bytes, which fills the
  // row, and the 0 0 after it is skipped. Then 5 2, 0 0 ends the second row at 5 of 8 bytes, 3
  // early, which passes. With width 8, 4 1, 0 0 ends 4 early and fails. An absolute run of 3 is
  // followed by one pad byte, so the 0xEE is not taken for a count.
  const Row rows[] = {
      {.name = "encoded runs, end of line, end of bitmap",
       .width = 4,
       .height = 2,
       .data = {2, 1, 2, 2, 0, 0, 4, 3, 0, 1},
       .reads = true,
       .indices = {1, 1, 2, 2, 3, 3, 3, 3}},
      {.name = "odd absolute run drops its pad byte",
       .width = 4,
       .height = 1,
       .data = {0, 3, 1, 2, 3, 0xEE, 1, 4, 0, 1},
       .reads = true,
       .indices = {1, 2, 3, 4}},
      {.name = "end of line 3 bytes early keeps the previous row",
       .width = 5,
       .height = 2,
       .data = {5, 1, 3, 5, 0, 0, 5, 2, 0, 0},
       .reads = true,
       .indices = {1, 1, 1, 1, 1, 2, 2, 2, 2, 2}},
      {.name = "full row consumes the next two bytes unexamined",
       .width = 4,
       .height = 2,
       .data = {4, 3, 9, 9, 4, 4, 0, 1},
       .reads = true,
       .indices = {3, 3, 3, 3, 4, 4, 4, 4}},
      {.name = "end of line 4 bytes early", .width = 8, .height = 1, .data = {4, 1, 0, 0}},
      {.name = "delta", .width = 4, .height = 1, .data = {0, 2, 1, 0, 4, 1, 0, 1}},
      {.name = "run crossing the row end", .width = 4, .height = 1, .data = {5, 1, 0, 0}},
      {.name = "absolute run crossing the row end",
       .width = 4,
       .height = 1,
       .data = {0, 5, 1, 1, 1, 1, 1, 0}},
      {.name = "data ends early", .width = 4, .height = 1, .data = {2, 1}},
  };

  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const ReadOutcome r = Run({.bits = 8,
                               .width = row.width,
                               .height = row.height,
                               .compression = vx::BMP_COMPRESSION_RLE8,
                               .clrUsed = 6,
                               .palette = pal,
                               .pixels = row.data});
    ASSERT_TRUE(r.opened);
    EXPECT_EQ(r.read, row.reads);
    // What a refused file leaves in the buffer is not part of this test.
    if (!row.reads) continue;
    Bytes expected;
    for (uint8_t i : row.indices) {
      const Bytes p = Px(i, i, i);
      expected.insert(expected.end(), p.begin(), p.end());
    }
    EXPECT_TRUE(vxtest::SameBytes(r.buffer, expected));
  }
}

// Drives the decoder without a file, to reach argument errors that do not come up through the
// reader's own calls in the tests above.
TEST(BitmapDecoderTest, RefusesBadSetUpAndRowRequests) {
  vx::BitmapInfoHeader h;
  h.biWidth = 2;
  h.biHeight = 1;
  h.biBitCount = 8;
  vx::BitmapDecoder noPalette;
  // An 8-bit header needs a colour table, and a null one is an error at set-up and not at the
  // first row.
  EXPECT_EQ(vxtest::Thrown<Errors>([&] { noPalette.Initialize(h, nullptr, 0); }), ERR_BAD_ARGUMENT);
  EXPECT_EQ(noPalette.header().biWidth, 0);  // cleared on failure
  h.biBitCount = 2;
  vx::BitmapDecoder twoBits;
  EXPECT_EQ(vxtest::Thrown<Errors>([&] { twoBits.Initialize(h, nullptr, 0); }), ERR_BAD_ARGUMENT);

  h.biBitCount = 24;
  vx::BitmapDecoder decoder;
  // 24-bit pixels carry their own colours, so the same null palette is accepted here.
  decoder.Initialize(h, nullptr, 0);
  // Two pixels of 3 bytes make 6, rounded up to a multiple of 4.
  EXPECT_EQ(decoder.stride(), 8);
  uint8_t row[12] = {};
  // The second argument counts output bytes at 4 per pixel, so one row of this picture is 8: 6 is
  // a pixel and a half, and 12 is three pixels.
  EXPECT_EQ(vxtest::Thrown<Errors>([&] { decoder.Read(row, 6); }),
            ERR_BAD_ARGUMENT);  // not whole pixels
  EXPECT_EQ(vxtest::Thrown<Errors>([&] { decoder.Read(row, 12); }),
            ERR_BAD_ARGUMENT);  // not one row
}

// "X": Open refuses the file (Create fails); "XI": Open takes it and ReadImage fails (Import).
std::string ExpectedOutcome(const vxtest::Reference& ref) {
  if (ref.readable) return "R";
  if (ref.error.find("not modelled") != std::string::npos) return "X|XI";
  return ref.error.find("at Import") != std::string::npos ? "XI" : "X";
}

TEST_F(BmpReadTest, CorpusMatchesTheReadingRules) {
  const fs::path corpus = vxtest::CorpusDir();
  if (corpus.empty()) GTEST_SKIP() << "no corpus";
  const auto references = vxtest::LoadReferences("rules");
  int files = 0;
  for (const auto& entry : fs::recursive_directory_iterator(corpus / "bmp")) {
    if (entry.path().extension() != ".bmp") continue;
    // References are keyed by path relative to the corpus with forward slashes, which
    // generic_string gives on every platform.
    const std::string key = fs::relative(entry.path(), corpus).generic_string();
    SCOPED_TRACE(key);
    const auto ref = references.find(key);
    // A corpus file without a reference fails the test instead of being passed over.
    ASSERT_NE(ref, references.end());
    ++files;
    const ReadOutcome r = ReadFile(entry.path());
    const std::string outcome = !r.opened ? "X" : r.read ? "R" : "XI";
    const std::string expected = ExpectedOutcome(ref->second);
    // The reference does not settle which step refuses the file, only that it must not be read.
    if (expected == "X|XI") {
      EXPECT_NE(outcome, "R");
      continue;
    }
    ASSERT_EQ(outcome, expected) << ref->second.error;
    // Size and hash exist only for pictures that were read.
    if (outcome != "R") continue;
    EXPECT_EQ(r.width, ref->second.width);
    EXPECT_EQ(r.height, ref->second.height);
    EXPECT_EQ(vxtest::Sha256Hex(r.buffer.data(), r.buffer.size()), ref->second.sha256);
  }
  // Keeps the test from passing on an empty or incomplete corpus, where the loop would check
  // little or nothing.
  EXPECT_GT(files, 100);
}

}  // namespace
