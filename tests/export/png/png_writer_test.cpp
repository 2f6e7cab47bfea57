// PNG writing: files as libpng and Pillow read them, round trips through our reader, and the
// failure paths.
#include "export/png/png_writer.h"

#include <gtest/gtest.h>
#include <png.h>
#include <zlib.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "import/png/png_reader.h"
#include "tests/support/read_back.h"
#include "tests/support/same_bytes.h"
#include "tests/support/test_support.h"
#include "tests/support/thrown.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

// The writer's settings as the exporter keeps them: RGBA, 8 bits.
vx::PngImageParams Settings(int32_t level, int32_t interlace) {
  // Sets just these four fields; other members keep what PngImageParams gives them by default.
  // Level and interlace go through unchecked, so a row in a test table reaches the writer exactly
  // as written.
  vx::PngImageParams p;
  p.colorType = PNG_COLOR_TYPE_RGB_ALPHA;
  p.bitDepth = 8;
  p.compressionLevel = level;
  p.interlaceType = interlace;
  return p;
}

// Shared setup of the PNG tests. GoogleTest builds a new fixture object for each test, so dir_ is
// made anew each time and files do not carry over from one test to the next.
class PngWriteTest : public ::testing::Test {
 protected:
  // The error the writer threw, or none.
  static Errors WriteTo(const fs::path& path, int32_t w, int32_t h, const Bytes& data,
                        const vx::PngImageParams& settings) {
    // Leaves out the writer's two trailing arguments, so the default choices of colour type and
    // filter apply. Tests that force a filter or a colour type call WritePngFile themselves and
    // pass a PngWriteChoices.
    return vxtest::Thrown<Errors>(
        [&] { vx::WritePngFile(vxtest::Wide(path).c_str(), w, h, data.data(), settings); });
  }

  vxtest::TempDir dir_;
};

// A buffer whose rows, columns and alpha all differ, so order and channel mix-ups show.
Bytes Picture(int32_t w, int32_t h) {
  // The casts come before the multiplication, so the product is formed in size_t and not in 32-bit
  // int.
  Bytes b(static_cast<size_t>(w) * static_cast<size_t>(h) * 4);
  // Neighbouring bytes differ by 7, and by 8 at each multiple of 13: byte 12 is 84, byte 13 is 91
  // + 1 = 92. The extra step keeps the pattern from repeating every 256 bytes, which could hide a
  // shifted row.
  for (size_t i = 0; i < b.size(); ++i) b[i] = static_cast<uint8_t>(i * 7 + i / 13);
  return b;
}

// What a test wants to know of a file, taken straight from its bytes without libpng, so a mistake
// in how libpng is called cannot hide itself here.
struct PngFacts {
  png_uint_32 width = 0, height = 0;
  int bitDepth = 0, colorType = 0, interlace = 0;
  // Chunk types in file order, with neighbours of the same type entered once. Image data split
  // over several IDAT chunks therefore still shows as a single "IDAT".
  std::vector<std::string> chunks;
  int zlibLevelBits = -1;  // FLEVEL of the first IDAT's zlib header
};

// Walks the chunk list: a 4-byte big-endian length, a 4-byte type, the data and a 4-byte CRC,
// starting after the 8-byte signature. Neither the signature nor the CRCs are compared; the tests
// leave that to the real PNG readers.
PngFacts ReadFacts(const fs::path& path) {
  PngFacts f;
  const Bytes b = vxtest::ReadFileBytes(path);
  // Does not stop the function. A file too short for one chunk header skips the loop and gives the
  // default facts, which then fail the caller's comparisons.
  EXPECT_GE(b.size(), 8u);
  size_t p = 8;
  // Has no bounds check of its own; the loop condition and the IHDR test make sure the bytes exist
  // before it is called. Widening to uint32_t first keeps a top byte of 0x80 or more from being
  // shifted into the sign of an int.
  auto be32 = [&](size_t at) {
    return (uint32_t{b[at]} << 24) | (uint32_t{b[at + 1]} << 16) | (uint32_t{b[at + 2]} << 8) |
           b[at + 3];
  };
  while (p + 8 <= b.size()) {
    const uint32_t len = be32(p);
    const std::string type(b.begin() + static_cast<ptrdiff_t>(p + 4),
                           b.begin() + static_cast<ptrdiff_t>(p + 8));
    if (f.chunks.empty() || f.chunks.back() != type) f.chunks.push_back(type);
    // 21 is the 8 bytes of length and type plus the 13 bytes of IHDR data, so p + 20, the
    // interlace byte, is the last one read. Bytes p + 18 and p + 19, the compression and filter
    // methods, are passed over.
    if (type == "IHDR" && p + 21 <= b.size()) {
      f.width = be32(p + 8);
      f.height = be32(p + 12);
      f.bitDepth = b[p + 16];
      f.colorType = b[p + 17];
      f.interlace = b[p + 20];
    }
    // The zlib header is the first two data bytes, at p + 8 and p + 9, and the level sits in the
    // top two bits of the second: 0x9C >> 6 is 2. The test for a negative value keeps the first
    // IDAT's answer, since later IDATs continue the stream and have no header.
    if (type == "IDAT" && f.zlibLevelBits < 0 && len >= 2) f.zlibLevelBits = b[p + 9] >> 6;
    // 12 covers length, type and CRC, which the length field does not count. IHDR with 13 data
    // bytes takes 25, so the chunk after it starts at 8 + 25 = 33.
    p += 12 + static_cast<size_t>(len);
  }
  return f;
}

// libpng's simplified reader gives the file's pixels top-down as B, G, R, A.
Bytes SimplifiedBottomUp(const fs::path& path, uint32_t w, uint32_t h) {
  png_image image{};
  // libpng checks the version and refuses an image structure that does not carry it, so it is set
  // before the first call.
  image.version = PNG_IMAGE_VERSION;
  if (png_image_begin_read_from_file(&image, path.c_str()) == 0) return {};
  // Must come after the begin call, which fills in the file's own format, and before
  // PNG_IMAGE_SIZE, which computes from this field. Asking for BGRA makes libpng convert grey,
  // palette and RGB files too, with alpha 255 where the file has none, so one comparison serves
  // all colour types.
  image.format = PNG_FORMAT_BGRA;
  Bytes top(PNG_IMAGE_SIZE(image));
  // A row stride of 0 means tightly packed rows, which the copy below relies on with its w * 4
  // bytes per row. A failure gives an empty result, which cannot equal a picture.
  if (png_image_finish_read(&image, nullptr, top.data(), 0, nullptr) == 0) return {};
  Bytes out;
  // Turns the rows over, since the buffers handed to the writer are bottom-up. The test happens
  // before the decrement, so for h = 11 the body sees 10 down to 0 and the unsigned counter does
  // not wrap inside it.
  for (uint32_t r = h; r-- > 0;)
    out.insert(out.end(), top.begin() + r * w * 4, top.begin() + (r + 1) * w * 4);
  return out;
}

// Checks each file in three ways: its raw header fields, libpng's own decoding and our reader.
// With libpng in between, a row or channel mix-up made alike in our writer and our reader still
// shows.
TEST_F(PngWriteTest, FilesCarrySettingsAndReadBackIdentically) {
  // levelBits is zlib's coarse two-bit record of the level: 0 for levels 0 and 1, 1 for 2 to 5, 2
  // for 6, 3 for 7 to 9. The rows touch each of the four values, so a writer that ignored the
  // level would fail.
  const struct {
    int32_t level, interlace, levelBits;
  } rows[] = {{0, 0, 0}, {1, 1, 0}, {6, 0, 2}, {9, 1, 3}, {4, 0, 1}};
  // Unequal sides show swapped width and height, and neither is a multiple of 8, so the Adam7
  // passes of the interlaced rows end in partial blocks.
  const int32_t w = 13, h = 11;
  const Bytes picture = Picture(w, h);
  for (const auto& r : rows) {
    SCOPED_TRACE(testing::Message() << "level " << r.level << " interlace " << r.interlace);
    const fs::path path = dir_ / "out.png";
    // Has to be fatal: the name is used again for each row, and after a failed write the checks
    // below could judge the file of the row before.
    ASSERT_EQ(WriteTo(path, w, h, picture, Settings(r.level, r.interlace)), Errors{});
    const PngFacts f = ReadFacts(path);
    EXPECT_EQ(f.width, static_cast<png_uint_32>(w));
    EXPECT_EQ(f.height, static_cast<png_uint_32>(h));
    EXPECT_EQ(f.bitDepth, 8);
    EXPECT_EQ(f.colorType, PNG_COLOR_TYPE_RGB_ALPHA);
    EXPECT_EQ(f.interlace, r.interlace);
    EXPECT_EQ(f.zlibLevelBits, r.levelBits);
    // The exact list also rules out extra chunks such as gamma, time or text.
    EXPECT_EQ(f.chunks, (std::vector<std::string>{"IHDR", "IDAT", "IEND"}));
    EXPECT_TRUE(vxtest::SameBytes(SimplifiedBottomUp(path, w, h), picture));
    const vxtest::ReadOutcome back = vxtest::ReadWith<vx::PngReader>(path);
    ASSERT_TRUE(back.read);
    EXPECT_TRUE(vxtest::SameBytes(back.buffer, picture));
  }
}

TEST_F(PngWriteTest, PillowSeesRgbaOfTheBuffer) {
  const std::string python = vxtest::PillowPython();
  if (python.empty()) GTEST_SKIP() << "no Pillow";
  // In memory order blue 1, green 2, red 3, alpha 4. Four different values make any swapped pair
  // of channels visible in Pillow's R, G, B, A tuple.
  const Bytes pixel = {1, 2, 3, 4};
  const fs::path path = dir_ / "one.png";
  // Interlacing a single pixel leaves all but the first Adam7 pass empty, yet the header must
  // still carry the flag, printed as the final 1.
  ASSERT_EQ(WriteTo(path, 1, 1, pixel, Settings(6, 1)), Errors{});
  std::string out;
  ASSERT_EQ(
      vxtest::RunCommand(python + " -c \"from PIL import Image; im = Image.open('" + path.string() +
                             "'); print(im.mode, im.getpixel((0, 0)), im.info.get('interlace'))\"",
                         &out),
      0);
  EXPECT_EQ(out, "RGBA (3, 2, 1, 4) 1\n");
}

// The 5 x 4 picture has 80 bytes of pixels, so its file is far shorter than the 100000 bytes it
// replaces. If the old file were not cut, its 0x55 bytes would follow IEND, where many PNG readers
// do not look; hence the comparison of whole files.
TEST_F(PngWriteTest, OverwritesLongerFileCompletely) {
  const Bytes picture = Picture(5, 4);
  ASSERT_EQ(WriteTo(dir_ / "fresh.png", 5, 4, picture, Settings(6, 0)), Errors{});
  vxtest::WriteFileBytes(dir_ / "old.png", Bytes(100000, 0x55));
  ASSERT_EQ(WriteTo(dir_ / "old.png", 5, 4, picture, Settings(6, 0)), Errors{});
  EXPECT_TRUE(vxtest::SameBytes(vxtest::ReadFileBytes(dir_ / "old.png"),
                                vxtest::ReadFileBytes(dir_ / "fresh.png")));
}

TEST_F(PngWriteTest, FailuresThrow) {
  const Bytes small = Picture(4, 4);
  // 360000 bytes of pixels against 64 in the small picture. A long file meets the full disk while
  // rows are being written; a short one can sit in an output buffer until it is flushed, so both
  // moments of failure need a case.
  const Bytes large = Picture(300, 300);
  const struct {
    int32_t level, interlace;
    int32_t w;
    const Bytes* data;
  } fullDisk[] = {{0, 0, 4, &small}, {9, 1, 4, &small}, {0, 0, 300, &large}, {6, 1, 300, &large}};
  // On Linux this device accepts being opened and fails writes as a full disk would. Where it does
  // not exist, just this block is left out and the checks below still run.
  if (fs::exists("/dev/full")) {
    // Compared again after the loop, so a file left open on the error path shows as a higher
    // count.
    const size_t before = vxtest::OpenFileCount();
    for (const auto& r : fullDisk) {
      SCOPED_TRACE(testing::Message() << "/dev/full level " << r.level << " interlace "
                                      << r.interlace << " w " << r.w);
      EXPECT_EQ(WriteTo("/dev/full", r.w, r.w, *r.data, Settings(r.level, r.interlace)), ERR_WRITE);
    }
    EXPECT_EQ(vxtest::OpenFileCount(), before);
  }
  // A missing directory must give ERR_OPEN, apart from the ERR_WRITE of a file that opened and
  // then failed. PNG allows no zero width, and the writer reports that as ERR_WRITE too.
  EXPECT_EQ(WriteTo(dir_ / "no_such_dir" / "x.png", 4, 4, small, Settings(6, 0)), ERR_OPEN);
  EXPECT_EQ(WriteTo(dir_ / "zero.png", 0, 4, small, Settings(6, 0)), ERR_WRITE);
}

}  // namespace

namespace {

// What libpng itself writes for the same settings: the oracle of the colour types and filters.
struct DirectSettings {
  // The defaults suit the filter test, which names just a filter mask and compares RGB files; the
  // test of the default file overrides the colour type instead.
  int colorType = PNG_COLOR_TYPE_RGB;
  int level = 6;
  int filters = 0;  // 0: libpng's own choice
};

// libpng hands over its output in pieces of any size, so each is appended. The io pointer is the
// Bytes object registered with png_set_write_fn, which has to outlive the writing.
void AppendToBytes(png_structp png, png_bytep data, size_t length) {
  auto* out = static_cast<Bytes*>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + length);
}

// rows: top-down, in the file's sample order.
Bytes WrittenByLibpng(uint32_t w, uint32_t h, const std::vector<Bytes>& rows,
                      const DirectSettings& s) {
  Bytes out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  // libpng reports errors by jumping back to this point with a non-zero value, so it stands before
  // the calls that write. The empty result then fails the caller's byte comparison.
  if (setjmp(png_jmpbuf(png)) != 0) {
    png_destroy_write_struct(&png, &info);
    return {};
  }
  png_set_write_fn(png, &out, AppendToBytes, nullptr);
  // Bit depth 8 and no interlacing are fixed, so the result can be compared only with files
  // written that way.
  png_set_IHDR(png, info, w, h, 8, s.colorType, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_BASE,
               PNG_FILTER_TYPE_BASE);
  png_set_compression_level(png, s.level);
  // PNG_FILTER_NONE is a non-zero mask, so asking for no filtering is not mistaken for the 0 that
  // leaves the choice to libpng.
  if (s.filters != 0) png_set_filter(png, PNG_FILTER_TYPE_BASE, s.filters);
  png_write_info(png, info);
  // One call per row is enough because the file is not interlaced; Adam7 would need the whole
  // picture passed seven times.
  for (const Bytes& row : rows) png_write_row(png, row.data());
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return out;
}

// The buffer's rows top-down as RGB or RGBA samples.
std::vector<Bytes> FileRows(const Bytes& buffer, int32_t w, int32_t h, bool alpha) {
  std::vector<Bytes> rows;
  // Starts at the last row of the buffer, which is the top of the picture. The counter is signed
  // so that the loop can end at -1.
  for (int32_t r = h - 1; r >= 0; --r) {
    Bytes row;
    for (int32_t x = 0; x < w; ++x) {
      const uint8_t* p = &buffer[(static_cast<size_t>(r) * w + x) * 4];
      // Turns blue, green, red into the file's order: the pixel 1, 2, 3, 4 becomes 3, 2, 1,
      // followed by 4 when alpha is wanted.
      row.insert(row.end(), {p[2], p[1], p[0]});
      if (alpha) row.push_back(p[3]);
    }
    rows.push_back(row);
  }
  return rows;
}

// The filter byte of each row, from the inflated image data of a non-interlaced file.
std::vector<int> RowFilters(const Bytes& file, size_t rowBytes, uint32_t h) {
  // The IDAT chunks form one zlib stream that may be split at any byte, so all of them are joined
  // before inflating.
  Bytes idat;
  for (size_t p = 8; p + 8 <= file.size();) {
    const uint32_t len = (uint32_t{file[p]} << 24) | (uint32_t{file[p + 1]} << 16) |
                         (uint32_t{file[p + 2]} << 8) | file[p + 3];
    if (std::string(file.begin() + p + 4, file.begin() + p + 8) == "IDAT")
      idat.insert(idat.end(), file.begin() + p + 8, file.begin() + p + 8 + len);
    p += 12 + len;
  }
  // PNG puts one filter byte before the samples of each row. For 40 RGB pixels that is 121 bytes a
  // row, and 24 rows inflate to 2904.
  Bytes raw((rowBytes + 1) * h);
  uLongf rawSize = raw.size();
  // rawSize goes in as the room available and comes out as the bytes produced. Too much data makes
  // uncompress fail and too little fails the size test, so a wrong rowBytes gives an empty result
  // instead of sample bytes read as filters.
  if (uncompress(raw.data(), &rawSize, idat.data(), idat.size()) != Z_OK || rawSize != raw.size())
    return {};
  std::vector<int> filters;
  for (uint32_t r = 0; r < h; ++r) filters.push_back(raw[r * (rowBytes + 1)]);
  return filters;
}

// Smooth in one direction and noisy in the other, so that no one filter suits every row.
Bytes Photo(int32_t w, int32_t h, bool opaque) {
  Bytes b(static_cast<size_t>(w) * h * 4);
  uint32_t seed = 7;
  for (int32_t y = 0; y < h; ++y) {
    for (int32_t x = 0; x < w; ++x) {
      // A fixed seed and wrapping unsigned arithmetic give the same picture on each run.
      seed = seed * 1103515245u + 12345u;
      uint8_t* p = &b[(static_cast<size_t>(y) * w + x) * 4];
      // Rows 0, 3, 6 and so on get noise, the others stay smooth. It is taken from the top byte
      // because the low bits of such a generator repeat after few steps.
      const uint8_t noise = y % 3 == 0 ? static_cast<uint8_t>(seed >> 24) : 0;
      p[0] = static_cast<uint8_t>(x * 3 + noise);
      p[1] = static_cast<uint8_t>(y * 5);
      p[2] = static_cast<uint8_t>(x + y + noise / 2);
      // The translucent variant starts at alpha 0 and rises by 9 per pixel, so it has colours
      // under fully transparent pixels as well, which must survive.
      p[3] = opaque ? 255 : static_cast<uint8_t>(x * 9 + y);
    }
  }
  return b;
}

// Checks the filter twice: by the filter byte of each row, which names the wrong row choice
// directly, and by equality with libpng's own file, which also covers the filtered samples.
TEST_F(PngWriteTest, EachFilterWritesEveryRowWithIt) {
  const int32_t w = 40, h = 24;
  const Bytes picture = Photo(w, h, true);
  const struct {
    // One filter in three notations: the writer's choice, libpng's mask for png_set_filter and the
    // number stored in front of a row.
    vx::PngRowFilter filter;
    int mask;
    int rowFilter;  // -1: libpng's choice, row by row
  } rows[] = {{vx::PngRowFilter::None, PNG_FILTER_NONE, 0},
              {vx::PngRowFilter::Sub, PNG_FILTER_SUB, 1},
              {vx::PngRowFilter::Up, PNG_FILTER_UP, 2},
              {vx::PngRowFilter::Average, PNG_FILTER_AVG, 3},
              {vx::PngRowFilter::Paeth, PNG_FILTER_PAETH, 4},
              {vx::PngRowFilter::Adaptive, 0, -1}};
  for (const auto& r : rows) {
    SCOPED_TRACE(r.mask);
    const fs::path path = dir_ / "filtered.png";
    vx::PngWriteChoices choices;
    // The picture is opaque, so Auto settles on RGB. The three bytes per pixel given to RowFilters
    // and the RGB oracle both depend on that.
    choices.color = vx::PngColorChoice::Auto;
    choices.filter = r.filter;
    ASSERT_EQ(vxtest::Thrown<Errors>([&] {
                vx::WritePngFile(vxtest::Wide(path).c_str(), w, h, picture.data(), Settings(6, 0),
                                 nullptr, choices);
              }),
              Errors{});
    const Bytes file = vxtest::ReadFileBytes(path);
    const std::vector<int> filters = RowFilters(file, static_cast<size_t>(w) * 3, h);
    // Stops here if the image data could not be inflated, since RowFilters then returns an empty
    // list.
    ASSERT_EQ(filters.size(), static_cast<size_t>(h));
    if (r.rowFilter >= 0) {
      // Holds for the top row too: Up, Average and Paeth treat the missing row above as zeros.
      EXPECT_EQ(filters, std::vector<int>(h, r.rowFilter));
    } else {
      EXPECT_GT(std::set<int>(filters.begin(), filters.end()).size(), 1u);
    }
    // Byte for byte what libpng writes for the RGB rows with that filter setting.
    EXPECT_TRUE(vxtest::SameBytes(
        file, WrittenByLibpng(w, h, FileRows(picture, w, h, false), {.filters = r.mask})));
    EXPECT_TRUE(vxtest::SameBytes(SimplifiedBottomUp(path, w, h), picture));
  }
}

// The default settings write what libpng writes for RGBA rows at level 6 with its own filters:
// the file every earlier version wrote.
TEST_F(PngWriteTest, TheDefaultIsLibpngsRgbaFile) {
  const int32_t w = 33, h = 21;
  // The opaque round matters because Auto would drop its alpha; the default must keep writing RGBA
  // whatever the alpha values are.
  for (bool opaque : {true, false}) {
    SCOPED_TRACE(opaque ? "opaque" : "translucent");
    const Bytes picture = Photo(w, h, opaque);
    ASSERT_EQ(WriteTo(dir_ / "default.png", w, h, picture, Settings(6, 0)), Errors{});
    EXPECT_TRUE(vxtest::SameBytes(vxtest::ReadFileBytes(dir_ / "default.png"),
                                  WrittenByLibpng(w, h, FileRows(picture, w, h, true),
                                                  {.colorType = PNG_COLOR_TYPE_RGB_ALPHA})));
  }
}

// Forced types: grey is the luma that Pillow's conversion to "L" gives; RGB drops the alpha.
TEST_F(PngWriteTest, ForcedColourTypesAsPillowConvertsThem) {
  const std::string python = vxtest::PillowPython();
  if (python.empty()) GTEST_SKIP() << "no Pillow";
  const int32_t w = 17, h = 9;
  // Translucent on purpose: with alpha 255 throughout, blending against a background and simply
  // dropping the alpha would give the same colours.
  const Bytes picture = Photo(w, h, false);
  // The same picture as a plain RGBA file, which Pillow converts for the comparison.
  ASSERT_EQ(WriteTo(dir_ / "rgba.png", w, h, picture, Settings(6, 0)), Errors{});
  const struct {
    vx::PngColorChoice color;
    int colorType;
    const char* pillowMode;
  } rows[] = {{vx::PngColorChoice::Gray, PNG_COLOR_TYPE_GRAY, "L"},
              {vx::PngColorChoice::GrayAlpha, PNG_COLOR_TYPE_GRAY_ALPHA, "LA"},
              {vx::PngColorChoice::Rgb, PNG_COLOR_TYPE_RGB, "RGB"},
              {vx::PngColorChoice::Rgba, PNG_COLOR_TYPE_RGB_ALPHA, "RGBA"}};
  // Pillow decodes both files, converts the RGBA one to the mode of the other and compares all
  // bytes, so the rounding of the luma has to match as well. Pure red 255, for example, weighs
  // 0.299 and gives 76.
  for (const auto& r : rows) {
    SCOPED_TRACE(r.pillowMode);
    const fs::path path = dir_ / "forced.png";
    vx::PngWriteChoices choices;
    choices.color = r.color;
    ASSERT_EQ(vxtest::Thrown<Errors>([&] {
                vx::WritePngFile(vxtest::Wide(path).c_str(), w, h, picture.data(), Settings(6, 0),
                                 nullptr, choices);
              }),
              Errors{});
    EXPECT_EQ(ReadFacts(path).colorType, r.colorType);
    std::string out;
    ASSERT_EQ(vxtest::RunCommand(
                  python +
                      " -c \"import sys; from PIL import Image; a = Image.open(sys.argv[1]); "
                      "b = Image.open(sys.argv[2]); print(b.mode, a.convert(b.mode).tobytes() "
                      "== b.tobytes())\" '" +
                      (dir_ / "rgba.png").string() + "' '" + path.string() + "'",
                  &out),
              0);
    EXPECT_EQ(out, std::string(r.pillowMode) + " True\n");
  }
}

// A palette has the fewest bits that index its colours, the translucent entries first; one
// colour too many is refused when forced and gives RGB when automatic, as does a source that
// was no palette.
TEST_F(PngWriteTest, PalettesTakeTheFewestBits) {
  // 400 pixels, enough to show all 257 colours of the largest case.
  const int32_t w = 20, h = 20;
  // PNG palettes use 1, 2, 4 or 8 bits per index. The counts 2, 4 and 16 just fill a size, 17 is
  // the first to need 8 bits, and 256 and 257 lie on either side of the limit.
  const struct {
    int colors;
    bool translucent;
    // Auto writes a palette only with this set: the same 16 colours give 4 bits with it and plain
    // RGB, or RGBA when translucent, without it.
    bool sourcePalette;
    vx::PngColorChoice color;
    int colorType, bitDepth;
  } rows[] = {
      {2, false, true, vx::PngColorChoice::Auto, PNG_COLOR_TYPE_PALETTE, 1},
      {4, true, true, vx::PngColorChoice::Auto, PNG_COLOR_TYPE_PALETTE, 2},
      {16, false, true, vx::PngColorChoice::Auto, PNG_COLOR_TYPE_PALETTE, 4},
      {17, true, true, vx::PngColorChoice::Auto, PNG_COLOR_TYPE_PALETTE, 8},
      {256, false, false, vx::PngColorChoice::Palette, PNG_COLOR_TYPE_PALETTE, 8},
      {257, false, true, vx::PngColorChoice::Auto, PNG_COLOR_TYPE_RGB, 8},
      {16, false, false, vx::PngColorChoice::Auto, PNG_COLOR_TYPE_RGB, 8},
      {16, true, false, vx::PngColorChoice::Auto, PNG_COLOR_TYPE_RGB_ALPHA, 8},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(testing::Message() << r.colors << " colours, source palette " << r.sourcePalette);
    Bytes picture(static_cast<size_t>(w) * h * 4);
    for (int i = 0; i < w * h; ++i) {
      // With 17 colours, pixel 20 takes colour 140 % 17 = 4.
      const int c = i < r.colors ? i : (i * 7) % r.colors;  // every colour at least once
      uint8_t* p = &picture[static_cast<size_t>(i) * 4];
      // Blue alone tells colours 0 to 255 apart. Colour 256 wraps to blue 0 and green 0 like
      // colour 0, but its red is 128, so the 257 colours are all different.
      p[0] = static_cast<uint8_t>(c);
      p[1] = static_cast<uint8_t>(c * 3);
      p[2] = static_cast<uint8_t>(c / 2);
      // Colours 1, 4, 7 and so on are translucent, mixed among opaque ones, so the writer has to
      // reorder the entries and renumber the indices to put the translucent ones first.
      p[3] = r.translucent && c % 3 == 1 ? static_cast<uint8_t>(c) : 255;
    }
    const fs::path path = dir_ / "palette.png";
    vx::PngWriteChoices choices;
    choices.color = r.color;
    choices.sourcePalette = r.sourcePalette;
    ASSERT_EQ(vxtest::Thrown<Errors>([&] {
                vx::WritePngFile(vxtest::Wide(path).c_str(), w, h, picture.data(), Settings(6, 0),
                                 nullptr, choices);
              }),
              Errors{});
    const PngFacts f = ReadFacts(path);
    EXPECT_EQ(f.colorType, r.colorType);
    EXPECT_EQ(f.bitDepth, r.bitDepth);
    const bool trns = std::find(f.chunks.begin(), f.chunks.end(), "tRNS") != f.chunks.end();
    // Only a palette needs tRNS here; the RGBA file keeps the alpha in its samples.
    EXPECT_EQ(trns, r.translucent && r.colorType == PNG_COLOR_TYPE_PALETTE);
    EXPECT_TRUE(vxtest::SameBytes(SimplifiedBottomUp(path, w, h), picture));
    const vxtest::ReadOutcome back = vxtest::ReadWith<vx::PngReader>(path);
    ASSERT_TRUE(back.read);
    EXPECT_TRUE(vxtest::SameBytes(back.buffer, picture));
  }
  Bytes many(static_cast<size_t>(w) * h * 4);
  for (size_t i = 0; i < many.size(); i += 4) {  // w x h colours, each pixel its own
    // i / 4 is the pixel's number and i / 1024 its high byte: pixel 300 has i = 1200 and gets blue
    // 44, green 1.
    many[i] = static_cast<uint8_t>(i / 4);
    many[i + 1] = static_cast<uint8_t>(i / 1024);
    many[i + 3] = 255;
  }
  vx::PngWriteChoices forced;
  forced.color = vx::PngColorChoice::Palette;
  const fs::path refused = dir_ / "refused.png";
  EXPECT_EQ(vxtest::Thrown<Errors>([&] {
              vx::WritePngFile(vxtest::Wide(refused).c_str(), w, h, many.data(), Settings(6, 0),
                               nullptr, forced);
            }),
            ERR_UNSUPPORTED);
  // The refusal must leave no file behind. No other step uses this name, so an existing file could
  // come only from the call above.
  EXPECT_FALSE(fs::exists(refused));
}

}  // namespace
