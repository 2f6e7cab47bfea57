// PNG reading: pixel layout for every colour type and depth, interlaced twins, the corpus, and
// the failure paths (refused cleanly, files closed).
#include "import/png/png_reader.h"

#include <gtest/gtest.h>
#include <png.h>

#include <cstdio>
#include <filesystem>
#include <set>
#include <vector>

#include "tests/support/read_back.h"
#include "tests/support/same_bytes.h"
#include "tests/support/test_support.h"
#include "tests/support/thrown.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

// What a fixture file holds; rows are packed file samples, top row first.
struct PngFixture {
  // Left as they are, the defaults describe a 1x1 RGB file of 8 bits, so a case names just what
  // differs from that. Designated initializers must follow the order of declaration, so moving a
  // field here can break the cases below.
  uint32_t width = 1;
  uint32_t height = 1;
  int colorType = PNG_COLOR_TYPE_RGB;
  int bitDepth = 8;
  // The bytes go to libpng as raw pointers with no length. There must be at least `height` rows,
  // and a row needs width * channels * bitDepth bits rounded up to whole bytes: 4 grey pixels of 2
  // bits take 1 byte, 2 RGB pixels of 16 bits take 12.
  std::vector<Bytes> rows = {};
  std::vector<png_color> palette = {};
  // May be shorter than the palette; libpng treats the entries past its end as opaque.
  Bytes paletteAlpha = {};                     // tRNS for palette files
  std::optional<png_color_16> trnsColor = {};  // tRNS for grey and RGB files
  int interlace = PNG_INTERLACE_NONE;
  int level = 6;
};

// libpng's default error handler leaves by longjmp, which must not skip C++ destructors. The
// function therefore keeps to pointers and plain structs, while the vectors live in the caller,
// WritePng.
bool WriteRowsGuarded(png_structp png, png_infop info, FILE* file, const PngFixture* s,
                      png_bytepp rows) {
  // An error in a libpng call below comes back here with a non-zero value and turns into false.
  // The jump target has to be set before the first of those calls.
  if (setjmp(png_jmpbuf(png)) != 0) return false;
  png_init_io(png, file);
  // The header goes first because libpng judges the palette and transparency calls by the colour
  // type and depth set here.
  png_set_IHDR(png, info, s->width, s->height, s->bitDepth, s->colorType, s->interlace,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_set_compression_level(png, s->level);
  if (!s->palette.empty()) {
    png_set_PLTE(png, info, s->palette.data(), static_cast<int>(s->palette.size()));
  }
  // Palette alpha wins if a fixture sets both kinds, since a PNG has a single tRNS chunk whose
  // meaning depends on the colour type.
  if (!s->paletteAlpha.empty()) {
    png_set_tRNS(png, info, s->paletteAlpha.data(), static_cast<int>(s->paletteAlpha.size()),
                 nullptr);
  } else if (s->trnsColor) {
    png_color_16 c = *s->trnsColor;
    png_set_tRNS(png, info, nullptr, 0, &c);
  }
  png_write_info(png, info);
  // For an Adam7 file png_write_image runs through the rows once per pass and picks the pixels
  // itself, so plain and interlaced fixtures hand over the same full rows.
  png_write_image(png, rows);
  png_write_end(png, info);
  return true;
}

// The ASSERT macros return from this helper alone. A failed write marks the test as failed, but
// the calling test goes on.
void WritePng(const fs::path& path, const PngFixture& fixture) {
  FILE* file = std::fopen(path.c_str(), "wb");
  ASSERT_NE(file, nullptr);
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  // png_write_image wants pointers to mutable rows and the fixture is const, hence the copy. It
  // must not change size once the pointers are taken.
  std::vector<Bytes> rows = fixture.rows;
  std::vector<png_bytep> pointers;
  pointers.reserve(rows.size());
  for (Bytes& r : rows) pointers.push_back(r.data());
  const bool ok = WriteRowsGuarded(png, info, file, &fixture, pointers.data());
  // Cleanup comes before the check of `ok`, so a failed write still frees the structs and closes
  // the file. Closing also flushes the data that the reader is about to load.
  png_destroy_write_struct(&png, &info);
  std::fclose(file);
  ASSERT_TRUE(ok);
}

using vxtest::ReadOutcome;

// Open + ReadImage; the buffer starts poisoned with 0xCD so untouched rows show.
ReadOutcome ReadFile(const fs::path& path) { return vxtest::ReadWith<vx::PngReader>(path); }

// The buffer's rows in file order (top row first).
Bytes TopDown(const ReadOutcome& r) {
  Bytes out;
  const size_t rowBytes = static_cast<size_t>(r.width) * 4;
  // The buffer is stored bottom row first without padding between rows, so the walk goes from the
  // last row to the first: a height of 3 gives i = 2, 1, 0, and a height of 0 gives an empty
  // result.
  for (int32_t i = r.height; i-- > 0;) {
    out.insert(out.end(), r.buffer.begin() + static_cast<ptrdiff_t>(i * rowBytes),
               r.buffer.begin() + static_cast<ptrdiff_t>((i + 1) * rowBytes));
  }
  return out;
}

// GoogleTest builds a new fixture object for each test, so tests that reuse a file name such as
// "good.png" don't share a directory object.
class PngReadTest : public ::testing::Test {
 protected:
  vxtest::TempDir dir_;
};

// The expected alphaDeep is 0 for a file without an alpha channel, otherwise the channel's depth
// in the file, 8 or 16, even though the buffer holds 8 bits of alpha either way.
struct LayoutCase {
  const char* name;
  PngFixture fixture;
  Bytes expected;  // B, G, R, A per pixel, top row first
  int32_t alphaDeep;
};

// Samples below 8 bits are packed from the high bit down and stretched to the full range:
// 0b00011011 holds 0, 1, 2, 3 and arrives as 0, 85, 170, 255. Samples of 16 bits shrink to one
// byte, 0x1234 to 0x12.
TEST_F(PngReadTest, EveryColourTypeAndDepthArrivesAsBgra) {
  const std::vector<LayoutCase> cases = {
      {.name = "rgb8",
       .fixture = {.rows = {{10, 20, 30}}},
       .expected = {30, 20, 10, 255},
       .alphaDeep = 0},
      {.name = "rgba8",
       .fixture = {.colorType = PNG_COLOR_TYPE_RGBA, .rows = {{10, 20, 30, 40}}},
       .expected = {30, 20, 10, 40},
       .alphaDeep = 8},
      {.name = "rgb16 keeps high byte",
       .fixture = {.bitDepth = 16, .rows = {{0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC}}},
       .expected = {0x9A, 0x56, 0x12, 255},
       .alphaDeep = 0},
      {.name = "rgba16",
       .fixture = {.colorType = PNG_COLOR_TYPE_RGBA,
                   .bitDepth = 16,
                   .rows = {{1, 2, 3, 4, 5, 6, 0x80, 0xFF}}},
       .expected = {5, 3, 1, 0x80},
       .alphaDeep = 16},
      {.name = "grey1",
       .fixture =
           {.width = 4, .colorType = PNG_COLOR_TYPE_GRAY, .bitDepth = 1, .rows = {{0b10100000}}},
       .expected = {255, 255, 255, 255, 0, 0, 0, 255, 255, 255, 255, 255, 0, 0, 0, 255},
       .alphaDeep = 0},
      {.name = "grey2 times 85",
       .fixture =
           {.width = 4, .colorType = PNG_COLOR_TYPE_GRAY, .bitDepth = 2, .rows = {{0b00011011}}},
       .expected = {0, 0, 0, 255, 85, 85, 85, 255, 170, 170, 170, 255, 255, 255, 255, 255},
       .alphaDeep = 0},
      {.name = "grey4 times 17",
       .fixture = {.width = 2, .colorType = PNG_COLOR_TYPE_GRAY, .bitDepth = 4, .rows = {{0x1F}}},
       .expected = {17, 17, 17, 255, 255, 255, 255, 255},
       .alphaDeep = 0},
      {.name = "grey16",
       .fixture = {.colorType = PNG_COLOR_TYPE_GRAY, .bitDepth = 16, .rows = {{0xAB, 0xCD}}},
       .expected = {0xAB, 0xAB, 0xAB, 255},
       .alphaDeep = 0},
      {.name = "grey alpha 8",
       .fixture = {.colorType = PNG_COLOR_TYPE_GRAY_ALPHA, .rows = {{7, 9}}},
       .expected = {7, 7, 7, 9},
       .alphaDeep = 8},
      {.name = "grey alpha 16 reports 16",
       .fixture = {.colorType = PNG_COLOR_TYPE_GRAY_ALPHA,
                   .bitDepth = 16,
                   .rows = {{0xAB, 0xCD, 0x80, 0x01}}},
       .expected = {0xAB, 0xAB, 0xAB, 0x80},
       .alphaDeep = 16},
  };
  for (const LayoutCase& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path path = dir_ / "layout.png";
    WritePng(path, c.fixture);
    const ReadOutcome r = ReadFile(path);
    // These two must stop the test, because the buffer comparison below means nothing for a file
    // that failed to open or read.
    ASSERT_TRUE(r.opened);
    ASSERT_TRUE(r.read);
    EXPECT_EQ(r.width, static_cast<int32_t>(c.fixture.width));
    EXPECT_EQ(r.alphaDeep, c.alphaDeep);
    EXPECT_TRUE(vxtest::SameBytes(TopDown(r), c.expected));
  }
}

// Transparency from a tRNS chunk has to show in the pixels while alphaDeep stays 0, as the file
// has no alpha channel of its own.
TEST_F(PngReadTest, TransparencyChunkBecomesAlphaButNotAlphaDeep) {
  PngFixture palette{
      .width = 4, .colorType = PNG_COLOR_TYPE_PALETTE, .bitDepth = 2, .rows = {{0b00011011}}};
  palette.palette = {{1, 2, 3}, {4, 5, 6}, {7, 8, 9}, {10, 11, 12}};
  // Two alphas for four colours: pixels 0 and 1 get 0 and 128, pixels 2 and 3 fall past the end
  // and come out as 255.
  palette.paletteAlpha = {0, 128};
  PngFixture rgb{.width = 2, .rows = {{10, 20, 30, 1, 2, 3}}};
  // The members are index, red, green, blue, grey, so this marks the first pixel, 10, 20, 30, as
  // transparent.
  rgb.trnsColor = png_color_16{0, 10, 20, 30, 0};
  PngFixture grey4{.width = 2, .colorType = PNG_COLOR_TYPE_GRAY, .bitDepth = 4, .rows = {{0x3F}}};
  // The key is in file units, before scaling. 0x3F holds the samples 3 and 15; the 3 matches and
  // becomes 3 * 17 = 51 with alpha 0, the 15 becomes an opaque 255.
  grey4.trnsColor = png_color_16{0, 0, 0, 0, 3};
  // The two pixels differ just in the low byte of blue, 0x0506 against 0x0507. Both end as 5, 3,
  // 1, so matching after the reduction to 8 bits would wrongly make both transparent.
  PngFixture rgb16{.width = 2, .bitDepth = 16, .rows = {{1, 2, 3, 4, 5, 6, 1, 2, 3, 4, 5, 7}}};
  rgb16.trnsColor = png_color_16{0, 0x0102, 0x0304, 0x0506, 0};  // all 16 bits compared
  const std::vector<LayoutCase> cases = {
      {.name = "palette",
       .fixture = palette,
       .expected = {3, 2, 1, 0, 6, 5, 4, 128, 9, 8, 7, 255, 12, 11, 10, 255},
       .alphaDeep = 0},
      {.name = "rgb8 colour",
       .fixture = rgb,
       .expected = {30, 20, 10, 0, 3, 2, 1, 255},
       .alphaDeep = 0},
      {.name = "grey4 value",
       .fixture = grey4,
       .expected = {51, 51, 51, 0, 255, 255, 255, 255},
       .alphaDeep = 0},
      {.name = "rgb16 colour",
       .fixture = rgb16,
       .expected = {5, 3, 1, 0, 5, 3, 1, 255},
       .alphaDeep = 0},
  };
  for (const LayoutCase& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path path = dir_ / "trns.png";
    WritePng(path, c.fixture);
    const ReadOutcome r = ReadFile(path);
    ASSERT_TRUE(r.opened);
    ASSERT_TRUE(r.read);
    EXPECT_EQ(r.alphaDeep, c.alphaDeep);
    EXPECT_TRUE(vxtest::SameBytes(TopDown(r), c.expected));
  }
}

// A picture with distinct rows and columns, so that row order and pass placement show.
PngFixture Gradient(uint32_t w, uint32_t h, int colorType, int interlace) {
  PngFixture s{.width = w, .height = h, .colorType = colorType};
  const int channels = colorType == PNG_COLOR_TYPE_RGBA         ? 4
                       : colorType == PNG_COLOR_TYPE_RGB        ? 3
                       : colorType == PNG_COLOR_TYPE_GRAY_ALPHA ? 2
                                                                : 1;
  // Values wrap at 256, and as the steps 7 and 13 are odd, neighbouring columns and rows stay
  // distinct up to 256 of them. At x = 32, y = 4, c = 3 the sum 426 is stored as 170.
  for (uint32_t y = 0; y < h; ++y) {
    Bytes row;
    for (uint32_t x = 0; x < w; ++x) {
      for (int c = 0; c < channels; ++c)
        row.push_back(static_cast<uint8_t>(x * 7 + y * 13 + c * 50));
    }
    s.rows.push_back(row);
  }
  // The sample bytes serve as palette indexes here and can take any value, so the palette needs
  // its full 256 entries. Indexes 0 to 3 get their own alpha, the rest stay opaque.
  if (colorType == PNG_COLOR_TYPE_PALETTE) {
    for (int i = 0; i < 256; ++i) {
      s.palette.push_back(
          {static_cast<png_byte>(i), static_cast<png_byte>(255 - i), static_cast<png_byte>(i * 3)});
    }
    s.paletteAlpha = {0, 10, 20, 30};
  }
  s.interlace = interlace;
  return s;
}

// libpng's simplified reader, asked for the same layout, is the independent decode.
Bytes SimplifiedDecode(const fs::path& path) {
  // The simplified API requires a zeroed struct with its version set. Either failure returns an
  // empty vector, which cannot match a decoded picture, so the comparison in the test fails.
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (png_image_begin_read_from_file(&image, path.c_str()) == 0) return {};
  image.format = PNG_FORMAT_BGRA;
  // The size follows from the format, so the format must be set first. The stride of 0 below asks
  // for tightly packed rows, top row first, which is the order TopDown produces.
  Bytes out(PNG_IMAGE_SIZE(image));
  if (png_image_finish_read(&image, nullptr, out.data(), 0, nullptr) == 0) return {};
  return out;
}

TEST_F(PngReadTest, MatchesSimplifiedDecodeAndInterlacedTwin) {
  const int types[] = {PNG_COLOR_TYPE_GRAY, PNG_COLOR_TYPE_RGB, PNG_COLOR_TYPE_PALETTE,
                       PNG_COLOR_TYPE_GRAY_ALPHA, PNG_COLOR_TYPE_RGBA};
  // The small sizes leave Adam7 passes without pixels: 1x1 fills just the first pass, and 3x2 has
  // nothing in the second, which starts at column 4. 9x17 has pixels in all seven.
  const std::pair<uint32_t, uint32_t> sizes[] = {{1, 1}, {3, 2}, {9, 17}, {33, 5}};
  for (int type : types) {
    for (auto [w, h] : sizes) {
      SCOPED_TRACE(testing::Message() << "type " << type << " " << w << "x" << h);
      WritePng(dir_ / "plain.png", Gradient(w, h, type, PNG_INTERLACE_NONE));
      WritePng(dir_ / "adam7.png", Gradient(w, h, type, PNG_INTERLACE_ADAM7));
      const ReadOutcome plain = ReadFile(dir_ / "plain.png");
      const ReadOutcome adam7 = ReadFile(dir_ / "adam7.png");
      ASSERT_TRUE(plain.read);
      ASSERT_TRUE(adam7.read);
      EXPECT_TRUE(vxtest::SameBytes(TopDown(plain), SimplifiedDecode(dir_ / "plain.png")));
      // The plain picture has just been checked against libpng's own decode, so equality with it
      // proves the interlaced one too. Both buffers are bottom row first and compare directly.
      EXPECT_TRUE(vxtest::SameBytes(adam7.buffer, plain.buffer));
    }
  }
}

TEST_F(PngReadTest, DamagedFilesFailCleanlyAndCloseTheirFiles) {
  WritePng(dir_ / "good.png", Gradient(64, 64, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE));
  const Bytes good = vxtest::ReadFileBytes(dir_ / "good.png");
  vxtest::WriteFileBytes(dir_ / "empty.png", {});
  vxtest::WriteFileBytes(dir_ / "text.png", Bytes{'h', 'e', 'l', 'l', 'o', '\n'});
  // 20 bytes are the 8 of the signature, the chunk length and type, and the width; the height is
  // already gone.
  vxtest::WriteFileBytes(dir_ / "header_only.png", Bytes(good.begin(), good.begin() + 20));
  Bytes badIhdrCrc = good;
  // The 13 bytes of IHDR data sit at offsets 16 to 28, so offset 29 is the first byte of the
  // chunk's CRC.
  badIhdrCrc[29] ^= 0xFF;
  vxtest::WriteFileBytes(dir_ / "bad_ihdr_crc.png", badIhdrCrc);
  const std::vector<std::pair<const char*, fs::path>> rejected = {
      {"missing", dir_ / "missing.png"},
      {"empty", dir_ / "empty.png"},
      {"text", dir_ / "text.png"},
      {"cut in header", dir_ / "header_only.png"},
      {"IHDR CRC", dir_ / "bad_ihdr_crc.png"},
  };
  // Counted after the fixtures are written, and compared inside the loop, so that a leaked
  // descriptor is reported under the case that caused it.
  const size_t before = vxtest::OpenFileCount();
  for (const auto& [name, path] : rejected) {
    SCOPED_TRACE(name);
    EXPECT_FALSE(ReadFile(path).opened);
    EXPECT_EQ(vxtest::OpenFileCount(), before);
  }
}

TEST_F(PngReadTest, CutInImageDataKeepsRowsBeforeTheDamage) {
  PngFixture fixture = Gradient(64, 64, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE);
  fixture.level = 0;  // stored deflate blocks: the cut falls at a known row
  WritePng(dir_ / "full.png", fixture);
  const Bytes full = vxtest::ReadFileBytes(dir_ / "full.png");
  // A row takes 1 filter byte and 192 sample bytes, 64 rows 12352 in all, so three quarters of the
  // file ends near row 48. That is well past the 16 rows checked below and well short of the last
  // one.
  vxtest::WriteFileBytes(dir_ / "cut.png", Bytes(full.begin(), full.begin() + full.size() * 3 / 4));
  const ReadOutcome whole = ReadFile(dir_ / "full.png");
  const size_t before = vxtest::OpenFileCount();
  const ReadOutcome cut = ReadFile(dir_ / "cut.png");
  EXPECT_EQ(vxtest::OpenFileCount(), before);
  // The header is whole, so opening succeeds and the damage shows up in ReadImage.
  ASSERT_TRUE(cut.opened);
  EXPECT_FALSE(cut.read);
  const size_t rowBytes = 64 * 4;
  // The top rows of the picture are at the end of the bottom-up buffer. Its first row is the
  // picture's last, which must still hold the poison: the reader leaves rows it could not decode
  // untouched.
  const Bytes top(whole.buffer.end() - 16 * rowBytes, whole.buffer.end());
  EXPECT_TRUE(vxtest::SameBytes(Bytes(cut.buffer.end() - 16 * rowBytes, cut.buffer.end()), top));
  EXPECT_TRUE(vxtest::SameBytes(Bytes(cut.buffer.begin(), cut.buffer.begin() + rowBytes),
                                Bytes(rowBytes, 0xCD)));
}

TEST_F(PngReadTest, ClosesItsFileWithItselfAndReadsOnce) {
  WritePng(dir_ / "a.png", Gradient(8, 8, PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_ADAM7));
  const size_t before = vxtest::OpenFileCount();
  const std::u16string name = vxtest::Wide(dir_ / "a.png");
  {
    // Opening holds one descriptor, and the destructor has to release it even if ReadImage was not
    // called.
    vx::PngReader unread;
    unread.Open(name.c_str());
    EXPECT_EQ(vxtest::OpenFileCount(), before + 1);
  }
  EXPECT_EQ(vxtest::OpenFileCount(), before);

  vx::PngReader reader;
  reader.Open(name.c_str());
  Bytes buffer(8 * 8 * 4);
  reader.ReadImage(buffer.data());
  // The first read has consumed the image, so a second one on the same reader throws ERR_READ
  // instead of filling the buffer again.
  EXPECT_EQ(vxtest::Thrown<Errors>([&] { reader.ReadImage(buffer.data()); }), ERR_READ);
}

// Corpus outcomes of the damaged files; "R|XI" where libpng's finding point decides.
const std::map<std::string, std::set<std::string>>& BadOutcomes() {
  // A damaged file that is not listed must fail to open, "X". A set with two entries accepts
  // either outcome.
  static const std::map<std::string, std::set<std::string>> outcomes = {
      {"png/bad/libspng/badcrc.png", {"XI"}},
      {"png/bad/libspng/badadler.png", {"R", "XI"}},
      {"png/bad/libspng/bad_iCCP.png", {"X"}},
      {"png/bad/libspng/empty_ancillary_chunks.png", {"R"}},
      {"png/bad/libspng/huge_IDAT.png", {"X", "XI"}},
      {"png/bad/libspng/invalid_gray_alpha_sbit.png", {"XI"}},
      {"png/bad/libspng/missing_plte.png", {"X"}},
      {"png/bad/libspng/zero_gama.png", {"X", "XI"}},
      {"png/bad/libspng/zero_width.png", {"X"}},
      {"png/bad/pngsuite/xdtn0g01.png", {"X", "XI"}},
      {"png/bad/pngsuite/xcsn0g01.png", {"XI"}},
  };
  return outcomes;
}

// "X" means the file did not open, "XI" that it opened but its image data failed, "R" that it was
// read.
std::string Outcome(const ReadOutcome& r) {
  if (!r.opened) return "X";
  return r.read ? "R" : "XI";
}

TEST_F(PngReadTest, CorpusMatchesReferenceOrFailsCleanly) {
  const fs::path corpus = vxtest::CorpusDir();
  if (corpus.empty()) GTEST_SKIP() << "no corpus";
  const auto references = vxtest::LoadReferences("rules");
  int good = 0;
  int bad = 0;
  for (const auto& entry : fs::recursive_directory_iterator(corpus / "png")) {
    if (entry.path().extension() != ".png") continue;
    // The path relative to the corpus, with forward slashes on any platform, is the key for both
    // the outcome table and the references.
    const std::string key = fs::relative(entry.path(), corpus).generic_string();
    SCOPED_TRACE(key);
    const ReadOutcome r = ReadFile(entry.path());
    if (key.starts_with("png/bad/")) {
      ++bad;
      const auto found = BadOutcomes().find(key);
      const std::set<std::string> allowed =
          found != BadOutcomes().end() ? found->second : std::set<std::string>{"X"};
      EXPECT_TRUE(allowed.count(Outcome(r))) << "outcome " << Outcome(r);
      continue;
    }
    ++good;
    const auto ref = references.find(key);
    // A readable file without a reference is an error, not a skip, and ends the walk at that file.
    ASSERT_NE(ref, references.end());
    ASSERT_TRUE(ref->second.readable);
    ASSERT_TRUE(r.opened);
    ASSERT_TRUE(r.read);
    EXPECT_EQ(r.width, ref->second.width);
    EXPECT_EQ(r.height, ref->second.height);
    // The hash covers the buffer as the reader fills it, bottom row first, so a change of row
    // order would break the references.
    EXPECT_EQ(vxtest::Sha256Hex(r.buffer.data(), r.buffer.size()), ref->second.sha256);
  }
  // Without these counts an empty or misplaced corpus directory would pass with nothing compared.
  EXPECT_GT(good, 0);
  EXPECT_GT(bad, 0);
}

TEST_F(PngReadTest, CorpusInterlacedTwinsImportIdentically) {
  const fs::path suite = vxtest::CorpusDir() / "png" / "pngsuite";
  if (!fs::exists(suite)) GTEST_SKIP() << "no corpus";
  int pairs = 0;
  for (const auto& entry : fs::directory_iterator(suite)) {
    std::string name = entry.path().filename().string();
    // Suite names have eight characters plus ".png", and the fourth tells interlaced from plain:
    // basi0g01.png pairs with basn0g01.png. Names without such a twin are passed over.
    if (name.size() != 12 || name[3] != 'i') continue;
    std::string twin = name;
    twin[3] = 'n';
    if (!fs::exists(suite / twin)) continue;
    SCOPED_TRACE(name);
    const ReadOutcome a = ReadFile(entry.path());
    const ReadOutcome b = ReadFile(suite / twin);
    ASSERT_TRUE(a.read);
    ASSERT_TRUE(b.read);
    EXPECT_TRUE(vxtest::SameBytes(a.buffer, b.buffer));
    ++pairs;
  }
  EXPECT_GT(pairs, 0);
}

}  // namespace
