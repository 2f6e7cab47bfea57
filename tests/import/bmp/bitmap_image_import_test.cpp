// BMP import: every depth and bit position on fixtures built here, BI_BITFIELDS masks, RLE8
// escapes, header checks, and the corpus against the reference hashes.
#include "import/bmp/bitmap_image_import.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

#include "comrt/bstr.h"
#include "comrt/com_ptr.h"
#include "core/formats/bmp_format.h"
#include "import/bmp/bitmap_decoder.h"
#include "tests/support/import_creator.h"
#include "tests/support/test_support.h"
#include "tests/support/thrown.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

// A BMP file described field by field; pixels are the raw (padded or encoded) file rows.
struct BmpSpec {
  // The tests fill this struct by position, so the order of the fields is part of its use:
  // inserting or moving one would shift the values in the tables below. magic comes last so that
  // rows can leave it out.
  uint16_t bits = 24;
  int32_t width = 1;
  int32_t height = 1;
  uint32_t compression = vx::BMP_COMPRESSION_RGB;
  // The size the header states, which may be a lie: Build writes at least 40 header bytes even
  // when this says 12.
  uint32_t biSize = 40;
  // Written to the header independently of palette.size(), so a test can state more entries than
  // it supplies, or 0 for the default count.
  uint32_t clrUsed = 0;
  std::vector<uint32_t> palette;  // 0x00RRGGBB words
  std::vector<uint32_t> masks;    // red, green, blue[, alpha]
  Bytes pixels;
  uint16_t magic = vx::kBitmapMagic;
};

void Put32(Bytes& b, size_t at, uint32_t v) {
  // Growing on demand lets Build append a word by passing the current size as the offset; any gap
  // is filled with zeros.
  if (b.size() < at + 4) b.resize(at + 4);
  vx::StoreLe32(b.data() + at, v);
}

Bytes Build(const BmpSpec& s) {
  // 14 bytes of file header, then the info header: 54 bytes for a size of 40, 138 for 124. Masks
  // after a 40-byte header lengthen the file, while in a header of 56 or 124 bytes they fall
  // inside this space.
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
  // Appended after the header and any masks, so the table starts wherever those end.
  for (uint32_t entry : s.palette) Put32(f, f.size(), entry);
  // The order matters: at this point the file ends exactly where the pixels will begin, so its
  // size is the data offset. With a 124-byte header and two colours that is 138 + 8 = 146. The
  // total size at offset 2 can be set just after the pixels are in.
  vx::StoreLe32(f.data() + 10, static_cast<uint32_t>(f.size()));
  f.insert(f.end(), s.pixels.begin(), s.pixels.end());
  vx::StoreLe32(f.data() + 2, static_cast<uint32_t>(f.size()));
  return f;
}

// One output pixel.
Bytes Px(uint8_t b, uint8_t g, uint8_t r, uint8_t a = 255) { return {b, g, r, a}; }

Bytes Cat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

comrt::ComPtr<IZUZavezImportCreator> MakeCreator() {
  return vxtest::MakeImportCreator<vx::BitmapImageImportCreator>();
}

using vxtest::Imported;

Imported ImportFile(const fs::path& path) {
  Imported r;
  // When Create fails, its result is the sole field filled in; the rest keep their defaults.
  auto image = vxtest::CreateImage(MakeCreator().Get(), vxtest::Wide(path), &r.create);
  if (!image) return r;
  EXPECT_EQ(image->GetDimensions(&r.width, &r.height), S_OK);
  EXPECT_EQ(image->GetAlphaDeep(&r.alphaDeep), S_OK);
  // A header can state sizes that no buffer should be allocated for. Negative sides, or more than
  // 2^26 pixels (256 MiB of output), go to Import with no buffer, so its answer is still recorded.
  // The product is taken in 64 bits because two 32-bit sides can overflow 32.
  if (r.width < 0 || r.height < 0 || int64_t{r.width} * r.height > (int64_t{1} << 26)) {
    r.import = image->Import(nullptr, 0);
    return r;
  }
  // Past the check above the byte count is at most 2^28, which fits the LONG that Import takes.
  // The 0xCD fill shows up pixels that were not written.
  r.buffer.assign(static_cast<size_t>(r.width) * static_cast<size_t>(r.height) * 4, 0xCD);
  r.import = image->Import(r.buffer.data(), static_cast<LONG>(r.buffer.size()));
  return r;
}

class BmpImportTest : public ::testing::Test {
 protected:
  Imported Run(const BmpSpec& spec) { return RunBytes(Build(spec)); }
  Imported RunBytes(const Bytes& bytes) {
    // A number per file keeps several runs within one test from overwriting each other.
    const fs::path path = dir_ / ("f" + std::to_string(count_++) + ".bmp");
    vxtest::WriteFileBytes(path, bytes);
    return ImportFile(path);
  }
  vxtest::TempDir dir_;
  int count_ = 0;
};

TEST_F(BmpImportTest, DecodesEveryDepthAndBitPosition) {
  // A word such as 0xA0B0C0 is stored low byte first as C0 B0 A0 00, the order of the output
  // pixel, so it is expected as Px(0xC0, 0xB0, 0xA0).
  const std::vector<uint32_t> pal2 = {0x102030, 0xA0B0C0};
  std::vector<uint32_t> pal16(16);
  for (uint32_t i = 0; i < 16; ++i) pal16[i] = i * 0x010101;
  struct Row {
    const char* name;
    BmpSpec spec;
    // 8 for the 32-bit row and 0 for the others, whose pixels are expected opaque.
    LONG alphaDeep;
    Bytes expected;  // bottom row first
  };
  // Some rows traced: 0xA5 is 10100101, so the pixels take colours 1 0 1 0 0 1 0 1, highest bit
  // first. 0x3C 0x70 gives nibbles 3, 12 and 7, and the last nibble is unused. A 5-bit channel is
  // shifted left by 3, so 31 becomes 248 and not 255, and 1 becomes 8; the word 0x0420 has bits 10
  // and 5 set, which is red 1 and green 1, hence Px(0, 8, 8).
  const Row rows[] = {
      // Width 9: the second byte of each row gives only its top bit.
      {"1-bit width 9",
       {1, 9, 1, 0, 40, 2, pal2, {}, {0xA5, 0x80, 0, 0}},
       0,
       Cat({Px(0xC0, 0xB0, 0xA0), Px(0x30, 0x20, 0x10), Px(0xC0, 0xB0, 0xA0), Px(0x30, 0x20, 0x10),
            Px(0x30, 0x20, 0x10), Px(0xC0, 0xB0, 0xA0), Px(0x30, 0x20, 0x10), Px(0xC0, 0xB0, 0xA0),
            Px(0xC0, 0xB0, 0xA0)})},
      {"4-bit width 3, high nibble first",
       {4, 3, 1, 0, 40, 16, pal16, {}, {0x3C, 0x70, 0, 0}},
       0,
       Cat({Px(3, 3, 3), Px(12, 12, 12), Px(7, 7, 7)})},
      {"8-bit, palette reserved byte ignored, two rows with padding",
       {8, 2, 2, 0, 40, 3, {0xFF112233, 0x445566, 0x778899}, {}, {2, 0, 0, 0, 1, 1, 0, 0}},
       0,
       Cat({Px(0x99, 0x88, 0x77), Px(0x33, 0x22, 0x11), Px(0x66, 0x55, 0x44),
            Px(0x66, 0x55, 0x44)})},
      {"16-bit 5-5-5, bit 15 ignored",
       {16, 3, 1, 0, 40, 0, {}, {}, {0xFF, 0x7F, 0xFF, 0xFF, 0x00, 0x80, 0, 0}},
       0,
       Cat({Px(248, 248, 248), Px(248, 248, 248), Px(0, 0, 0)})},
      {"16-bit channels in their bit positions",
       {16, 2, 1, 0, 40, 0, {}, {}, {0x01, 0x00, 0x20, 0x04}},
       0,
       Cat({Px(8, 0, 0), Px(0, 8, 8)})},
      {"24-bit width 1, pad byte",
       {24, 1, 2, 0, 40, 0, {}, {}, {1, 2, 3, 0xEE, 4, 5, 6, 0xEE}},
       0,
       Cat({Px(1, 2, 3), Px(4, 5, 6)})},
      {"32-bit fourth byte is alpha, also 0",
       {32, 2, 1, 0, 40, 0, {}, {}, {1, 2, 3, 0, 4, 5, 6, 0x80}},
       8,
       Cat({Px(1, 2, 3, 0), Px(4, 5, 6, 0x80)})},
      {"8-bit with a 124-byte header: table right after it",
       {8, 1, 1, 0, 124, 2, {0x000000, 0x0A0B0C}, {}, {1, 0, 0, 0}},
       0,
       Px(0x0C, 0x0B, 0x0A)},
      {"8-bit index beyond the colour count is opaque black",
       {8, 2, 1, 0, 40, 1, {0x0A0B0C}, {}, {0, 200, 0, 0}},
       0,
       Cat({Px(0x0C, 0x0B, 0x0A), Px(0, 0, 0)})},
      {"1-bit clrUsed 0 reads two entries",
       {1, 2, 1, 0, 40, 0, pal2, {}, {0x40, 0, 0, 0}},
       0,
       Cat({Px(0x30, 0x20, 0x10), Px(0xC0, 0xB0, 0xA0)})},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const Imported r = Run(row.spec);
    // Asserted, because after a failed Create the remaining fields say nothing about the decoder.
    ASSERT_EQ(r.create, S_OK);
    EXPECT_EQ(r.import, S_OK);
    EXPECT_EQ(r.width, row.spec.width);
    EXPECT_EQ(r.height, row.spec.height);
    EXPECT_EQ(r.alphaDeep, row.alphaDeep);
    // The vectors are compared whole, so the size of the output is checked along with its bytes.
    EXPECT_EQ(r.buffer, row.expected);
  }
}

TEST_F(BmpImportTest, BitfieldsGoThroughTheMasks) {
  constexpr uint32_t B = vx::BMP_COMPRESSION_BITFIELDS;
  struct Row {
    const char* name;
    BmpSpec spec;
    Bytes expected;
  };
  // Colours and alpha widen differently. Colours are shifted: 6-bit green 63 gives 63 * 4 = 252,
  // and a 10-bit 1023 gives 1023 / 4 = 255. Alpha is scaled to the full range: 4-bit 5 gives 5 *
  // 255 / 15 = 85, and a single bit gives 0 or 255. In the last row the masks go unused: 0x07E0
  // read as 5-5-5 is green 31 and red 1, so Px(0, 248, 8), with the pixels found at offset 66,
  // behind the masks.
  const Row rows[] = {
      {"5-5-5 masks equal the fixed layout",
       {16, 2, 1, B, 40, 0, {}, {0x7C00, 0x03E0, 0x001F}, {0xFF, 0x7F, 0x1F, 0x00}},
       Cat({Px(248, 248, 248), Px(248, 0, 0)})},
      {"5-6-5: 63 green gives 252",
       {16, 2, 1, B, 40, 0, {}, {0xF800, 0x07E0, 0x001F}, {0xE0, 0x07, 0x00, 0xF8}},
       Cat({Px(0, 252, 0), Px(0, 0, 248)})},
      {"1-5-5-5 with an alpha mask inside a V5 header",
       {16, 2, 1, B, 124, 0, {}, {0x7C00, 0x03E0, 0x001F, 0x8000}, {0x1F, 0x80, 0x1F, 0x00}},
       Cat({Px(248, 0, 0, 255), Px(248, 0, 0, 0)})},
      {"4-bit alpha scaled to 0..255",
       {16, 2, 1, B, 56, 0, {}, {0x0F00, 0x00F0, 0x000F, 0xF000}, {0x00, 0xF0, 0x00, 0x50}},
       Cat({Px(0, 0, 0, 255), Px(0, 0, 0, 85)})},
      {"8-8-8-8 B,G,R,A masks in a V5 header",
       {32, 1, 1, B, 124, 0, {}, {0xFF0000, 0xFF00, 0xFF, 0xFF000000}, {1, 2, 3, 4}},
       Px(1, 2, 3, 4)},
      {"8-8-8 masks after a 40-byte header keep the fourth byte",
       {32, 1, 1, B, 40, 0, {}, {0xFF0000, 0xFF00, 0xFF}, {1, 2, 3, 0}},
       Px(1, 2, 3, 0)},
      {"a colour mask on the fourth byte makes the pixel opaque",
       {32, 1, 1, B, 40, 0, {}, {0xFF000000, 0xFF00, 0xFF0000}, {1, 2, 3, 4}},
       Px(3, 2, 4, 255)},
      {"a 10-bit channel keeps its top 8 bits",
       {32, 1, 1, B, 40, 0, {}, {0x3FF00000, 0x000FFC00, 0x000003FF}, {0xFF, 0x03, 0x00, 0x00}},
       Px(255, 0, 0, 255)},
      {"16-bit compression 0 ignores any masks",
       {16, 1, 1, 0, 40, 0, {}, {0xF800, 0x07E0, 0x001F}, {0xE0, 0x07, 0, 0}},
       Px(0, 248, 8)},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const Imported r = Run(row.spec);
    ASSERT_EQ(r.create, S_OK);
    EXPECT_EQ(r.import, S_OK);
    EXPECT_EQ(r.buffer, row.expected);
  }
}

TEST_F(BmpImportTest, RefusesHeadersAtCreate) {
  constexpr uint32_t B = vx::BMP_COMPRESSION_BITFIELDS;
  // One complete 4-byte row, so that the pixel data is not a reason for refusal in the table rows.
  const Bytes px4 = {0, 0, 0, 0};
  struct Row {
    const char* name;
    BmpSpec spec;
  };
  BmpSpec badMagic{24, 1, 1, 0, 40, 0, {}, {}, px4};
  // Stored low byte first, so the file starts with the letters BA where a bitmap has BM.
  badMagic.magic = 0x4142;
  // The mask rows break one rule each: a colour mask must not be empty, 0x0FE0 shares bit 11 with
  // 0xF800, 0x0015 is 10101 and so not one unbroken run of bits, and an alpha of 0xFF covers the
  // blue bits. The file with the 12-byte header still holds 54 header bytes, so it is the stated
  // size that gets refused, not a short file.
  const Row rows[] = {
      {"negative height", {24, 1, -1, 0, 40, 0, {}, {}, px4}},
      {"core header", {24, 1, 1, 0, 12, 0, {}, {}, px4}},
      {"bit depth 2", {2, 1, 1, 0, 40, 0, {0, 0, 0, 0}, {}, px4}},
      {"8-bit compression 2", {8, 1, 1, 2, 40, 0, {}, {}, px4}},
      {"RLE4", {4, 1, 1, vx::BMP_COMPRESSION_RLE4, 40, 0, {}, {}, px4}},
      {"signature", badMagic},
      {"empty blue mask", {16, 1, 1, B, 40, 0, {}, {0xFF00, 0x00FF, 0}, px4}},
      {"overlapping masks", {16, 1, 1, B, 40, 0, {}, {0xF800, 0x0FE0, 0x001F}, px4}},
      {"mask with a gap", {16, 1, 1, B, 40, 0, {}, {0xF800, 0x07E0, 0x0015}, px4}},
      {"alpha overlapping a colour", {32, 1, 1, B, 56, 0, {}, {0xFF0000, 0xFF00, 0xFF, 0xFF}, px4}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(Run(row.spec).create, E_FAIL);
  }
  SCOPED_TRACE("truncated headers and oversized biSize");
  const Bytes good = Build({24, 1, 1, 0, 40, 0, {}, {}, px4});
  // The two headers take 14 + 40 = 54 bytes, so 53 is one byte short.
  EXPECT_EQ(RunBytes(Bytes(good.begin(), good.begin() + 53)).create, E_FAIL);
  Bytes longHeader = good;
  // The good file has 58 bytes. A header of 58 starting at offset 14 would end at 72, past the end
  // of the file.
  vx::StoreLe32(longHeader.data() + 14, static_cast<uint32_t>(longHeader.size()));
  EXPECT_EQ(RunBytes(longHeader).create, E_FAIL);
  // The file ends at byte 54, just where the three masks of a 40-byte header should start.
  const Bytes noMasks = Build({16, 1, 1, B, 40, 0, {}, {}, {}});
  EXPECT_EQ(RunBytes(noMasks).create, E_FAIL);
}

TEST_F(BmpImportTest, RefusesBadDataAtImport) {
  struct Row {
    const char* name;
    BmpSpec spec;
  };
  // Create does not look this far, so these files open and fail later. Two 24-bit pixels take 6
  // bytes padded to 8, so two rows need 16 and 12 are there. A table of 0x40000000 entries of 4
  // bytes is 2^32 bytes, which would wrap to 0 in 32 bits.
  const Row rows[] = {
      {"last row cut short", {24, 2, 2, 0, 40, 0, {}, {}, Bytes(12, 0)}},
      {"colour table longer than the file", {8, 1, 1, 0, 40, 0x40000000, {1, 2}, {}, {0, 0, 0, 0}}},
      {"negative width", {24, -4, 1, 0, 40, 0, {}, {}, Bytes(16, 0)}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const Imported r = Run(row.spec);
    ASSERT_EQ(r.create, S_OK);
    EXPECT_EQ(r.import, E_FAIL);
  }
  SCOPED_TRACE("rows before the failure stay");
  // Two rows of 4 bytes are stated and one is present. The first has been written to the caller's
  // buffer when the second fails, and it is not undone, so a failed Import can leave part of the
  // picture.
  const Imported cut = Run({24, 1, 2, 0, 40, 0, {}, {}, {7, 8, 9, 0}});
  EXPECT_EQ(cut.import, E_FAIL);
  EXPECT_EQ(Bytes(cut.buffer.begin(), cut.buffer.begin() + 4), Px(7, 8, 9));
}

TEST_F(BmpImportTest, Rle8Escapes) {
  // Entry i is the grey i, i, i, so an expected pixel can be written as its index.
  const std::vector<uint32_t> pal = {0x000000, 0x010101, 0x020202, 0x030303, 0x040404, 0x050505};
  struct Row {
    const char* name;
    int32_t width;
    int32_t height;
    Bytes data;
    HRESULT import;
    Bytes indices;  // expected palette indices, bottom row first
  };
  // Runs are counted over the row padded to 4 bytes. At width 5 a row has 8: five 1s and three 5s
  // fill it, the pair 0 0 is consumed as its end, then five 2s stop 3 bytes early, which is
  // allowed because the gap is just padding. At width 8, stopping after 4 bytes is refused. A full
  // row swallows the next pair whatever it holds, as with 9 9. Delta escapes and runs longer than
  // the row fail.
  const Row rows[] = {
      {"encoded runs, end of line, end of bitmap",
       4,
       2,
       {2, 1, 2, 2, 0, 0, 4, 3, 0, 1},
       S_OK,
       {1, 1, 2, 2, 3, 3, 3, 3}},
      {"odd absolute run drops its pad byte",
       4,
       1,
       {0, 3, 1, 2, 3, 0xEE, 1, 4, 0, 1},
       S_OK,
       {1, 2, 3, 4}},
      {"end of line 3 bytes early keeps the previous row",
       5,
       2,
       {5, 1, 3, 5, 0, 0, 5, 2, 0, 0},
       S_OK,
       {1, 1, 1, 1, 1, 2, 2, 2, 2, 2}},
      {"full row consumes the next two bytes unexamined",
       4,
       2,
       {4, 3, 9, 9, 4, 4, 0, 1},
       S_OK,
       {3, 3, 3, 3, 4, 4, 4, 4}},
      {"end of line 4 bytes early", 8, 1, {4, 1, 0, 0}, E_FAIL, {}},
      {"delta", 4, 1, {0, 2, 1, 0, 4, 1, 0, 1}, E_FAIL, {}},
      {"run crossing the row end", 4, 1, {5, 1, 0, 0}, E_FAIL, {}},
      {"absolute run crossing the row end", 4, 1, {0, 5, 1, 1, 1, 1, 1, 0}, E_FAIL, {}},
      {"data ends early", 4, 1, {2, 1}, E_FAIL, {}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const Imported r =
        Run({8, row.width, row.height, vx::BMP_COMPRESSION_RLE8, 40, 6, pal, {}, row.data});
    // Even the broken streams pass Create, since the encoded data is first read by Import.
    ASSERT_EQ(r.create, S_OK);
    EXPECT_EQ(r.import, row.import);
    // The failing rows list no indices: what a failed import leaves in the buffer is not compared
    // here.
    if (row.import != S_OK) continue;
    Bytes expected;
    for (uint8_t i : row.indices) {
      const Bytes p = Px(i, i, i);
      expected.insert(expected.end(), p.begin(), p.end());
    }
    EXPECT_EQ(r.buffer, expected);
  }
}

TEST_F(BmpImportTest, ImporterHoldsTheFileUntilReleased) {
  const fs::path path = dir_ / "held.bmp";
  vxtest::WriteFileBytes(path, Build({24, 1, 1, 0, 40, 0, {}, {}, {1, 2, 3, 0}}));
  // Counts the entries of /proc/self/fd, so the test needs Linux. The iterator's own descriptor is
  // part of the count, but it is there each time and cancels out when two counts are compared.
  const auto fds = [] { return std::distance(fs::directory_iterator("/proc/self/fd"), {}); };
  const auto before = fds();
  comrt::Bstr name(vxtest::Wide(path));
  // A raw pointer, so that the result of Release can be checked. The creator is a temporary that
  // is released at the end of its statement, and the image has to outlast it.
  IZUZavezImport* raw = nullptr;
  ASSERT_EQ(MakeCreator()->Create(name.Get(), &raw), S_OK);
  EXPECT_EQ(fds(), before + 1);
  Bytes buffer(4);
  EXPECT_EQ(raw->Import(buffer.data(), 4), S_OK);
  EXPECT_EQ(raw->Import(buffer.data(), 4), E_FAIL);  // one import per object
  EXPECT_EQ(raw->Release(), 0u);
  EXPECT_EQ(fds(), before);
  ASSERT_EQ(MakeCreator()->Create(name.Get(), &raw), S_OK);
  EXPECT_EQ(raw->Release(), 0u);  // never imported
  EXPECT_EQ(fds(), before);
  IZUZavezImport* untouched = reinterpret_cast<IZUZavezImport*>(0xdeadbeef);
  EXPECT_EQ(MakeCreator()->Create(nullptr, &untouched), E_FAIL);
  EXPECT_EQ(untouched, reinterpret_cast<IZUZavezImport*>(0xdeadbeef));
  EXPECT_EQ(fds(), before);
}

TEST(BitmapDecoderTest, RefusesBadSetUpAndRowRequests) {
  vx::BitmapInfoHeader h;
  h.biWidth = 2;
  h.biHeight = 1;
  h.biBitCount = 8;
  vx::BitmapDecoder noPalette;
  // An 8-bit picture has indices for pixels, so setting up without a colour table is refused.
  EXPECT_EQ(vxtest::Thrown<Errors>([&] { noPalette.Initialize(h, nullptr, 0); }), ERR_BAD_ARGUMENT);
  // The width passed in was 2; reading 0 shows that a failed set-up does not keep the header it
  // was given.
  EXPECT_EQ(noPalette.header().biWidth, 0);  // cleared on failure
  h.biBitCount = 2;
  vx::BitmapDecoder twoBits;
  EXPECT_EQ(vxtest::Thrown<Errors>([&] { twoBits.Initialize(h, nullptr, 0); }), ERR_BAD_ARGUMENT);

  h.biBitCount = 24;
  vx::BitmapDecoder decoder;
  decoder.Initialize(h, nullptr, 0);
  // Two pixels of 3 bytes make 6, rounded up to the next multiple of 4.
  EXPECT_EQ(decoder.stride(), 8);
  // A row of output is 2 pixels of 4 bytes, 8 in all. 6 bytes is a pixel and a half, and 12 is
  // three whole pixels but more than the row. The array holds the larger request, so neither call
  // names memory outside it.
  uint8_t row[12] = {};
  EXPECT_EQ(vxtest::Thrown<Errors>([&] { decoder.Read(row, 6); }),
            ERR_BAD_ARGUMENT);  // not whole pixels
  EXPECT_EQ(vxtest::Thrown<Errors>([&] { decoder.Read(row, 12); }),
            ERR_BAD_ARGUMENT);  // not one row
}

// "X": Create fails; "XI": Create succeeds and Import fails.
std::string ExpectedOutcome(const vxtest::Reference& ref) {
  if (ref.readable) return "R";
  // Tested before the search for "at Import", so a message holding both texts still allows either
  // stage to fail.
  if (ref.error.find("not modelled") != std::string::npos) return "X|XI";
  return ref.error.find("at Import") != std::string::npos ? "XI" : "X";
}

TEST_F(BmpImportTest, CorpusMatchesTheReadingRules) {
  const fs::path corpus = vxtest::CorpusDir();
  if (corpus.empty()) GTEST_SKIP() << "no corpus";
  const auto references = vxtest::LoadReferences("rules");
  int files = 0;
  for (const auto& entry : fs::recursive_directory_iterator(corpus / "bmp")) {
    // The comparison is case-sensitive: a file ending in .BMP is passed over and not counted.
    if (entry.path().extension() != ".bmp") continue;
    // The key is the path below the corpus folder with forward slashes, the form in which the
    // references are looked up. A corpus file without a reference fails the test and ends it.
    const std::string key = fs::relative(entry.path(), corpus).generic_string();
    SCOPED_TRACE(key);
    const auto ref = references.find(key);
    ASSERT_NE(ref, references.end());
    ++files;
    const Imported r = ImportFile(entry.path());
    const std::string outcome = r.create != S_OK ? "X" : r.import == S_OK ? "R" : "XI";
    const std::string expected = ExpectedOutcome(ref->second);
    // Either failing stage will do here, but reading the picture would be wrong.
    if (expected == "X|XI") {
      EXPECT_NE(outcome, "R");
      continue;
    }
    ASSERT_EQ(outcome, expected) << ref->second.error;
    // The outcome letters say just which stage failed; the code itself has to be E_FAIL at both.
    if (r.create != S_OK) {
      EXPECT_EQ(r.create, E_FAIL);
    } else if (outcome == "XI") {
      EXPECT_EQ(r.import, E_FAIL);
    }
    if (outcome != "R") continue;
    EXPECT_EQ(r.width, ref->second.width);
    EXPECT_EQ(r.height, ref->second.height);
    // The hash covers the whole output buffer, alpha bytes included, in the order Import writes
    // it.
    EXPECT_EQ(vxtest::Sha256Hex(r.buffer.data(), r.buffer.size()), ref->second.sha256);
  }
  // Without a minimum, an empty or misplaced corpus folder would pass with nothing compared. The
  // count includes the files that are expected to be refused.
  EXPECT_GT(files, 100);
}

}  // namespace
