// PNG writing: files as libpng and Pillow read them, round trips through our reader, and the
// failure paths.
#include "export/png/png_writer.h"

#include <gtest/gtest.h>
#include <png.h>

#include <filesystem>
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
  // Level and interlace are passed on as given, without the clamping that the exporter's setters
  // do.
  vx::PngImageParams p;
  p.colorType = PNG_COLOR_TYPE_RGB_ALPHA;
  p.bitDepth = 8;
  p.compressionLevel = level;
  p.interlaceType = interlace;
  return p;
}

class PngWriteTest : public ::testing::Test {
 protected:
  // The error the writer threw, or none.
  static Errors WriteTo(const fs::path& path, int32_t w, int32_t h, const Bytes& data,
                        const vx::PngImageParams& settings) {
    // The call runs inside Thrown, so an error comes back as a value to compare and doesn't end
    // the test.
    return vxtest::Thrown<Errors>(
        [&] { vx::WritePngFile(vxtest::Wide(path).c_str(), w, h, data.data(), settings); });
  }

  vxtest::TempDir dir_;
};

// A buffer whose rows, columns and alpha all differ, so order and channel mix-ups show.
Bytes Picture(int32_t w, int32_t h) {
  Bytes b(static_cast<size_t>(w) * static_cast<size_t>(h) * 4);
  // The first pixel is 0, 7, 14, 21, so a swap of channels changes the bytes.
  for (size_t i = 0; i < b.size(); ++i) b[i] = static_cast<uint8_t>(i * 7 + i / 13);
  return b;
}

// Header fields and chunk order as found in the file's bytes, read without libpng. Neighbouring
// chunks of one type appear once in chunks, because the number of IDAT chunks depends on how the
// data was buffered.
struct PngFacts {
  png_uint_32 width = 0, height = 0;
  int bitDepth = 0, colorType = 0, interlace = 0;
  std::vector<std::string> chunks;
  int zlibLevelBits = -1;  // FLEVEL of the first IDAT's zlib header
};

PngFacts ReadFacts(const fs::path& path) {
  PngFacts f;
  const Bytes b = vxtest::ReadFileBytes(path);
  EXPECT_GE(b.size(), 8u);
  // The chunks begin after the 8-byte signature.
  size_t p = 8;
  auto be32 = [&](size_t at) {
    // Each byte is widened to uint32_t first; shifted as an int, a byte of 0x80 or more would
    // reach the sign bit.
    return (uint32_t{b[at]} << 24) | (uint32_t{b[at + 1]} << 16) | (uint32_t{b[at + 2]} << 8) |
           b[at + 3];
  };
  while (p + 8 <= b.size()) {
    const uint32_t len = be32(p);
    const std::string type(b.begin() + static_cast<ptrdiff_t>(p + 4),
                           b.begin() + static_cast<ptrdiff_t>(p + 8));
    if (f.chunks.empty() || f.chunks.back() != type) f.chunks.push_back(type);
    // The IHDR data starts at p + 8 with four bytes each of width and height. Depth and colour
    // type follow at 16 and 17, the compression and filter methods at 18 and 19, and interlace at
    // 20, so 21 bytes must be there.
    if (type == "IHDR" && p + 21 <= b.size()) {
      f.width = be32(p + 8);
      f.height = be32(p + 12);
      f.bitDepth = b[p + 16];
      f.colorType = b[p + 17];
      f.interlace = b[p + 20];
    }
    // The second byte of the zlib stream carries the level class in its top two bits: 0x9C >> 6 is
    // 2. Only the first IDAT counts, since later ones continue the same stream.
    if (type == "IDAT" && f.zlibLevelBits < 0 && len >= 2) f.zlibLevelBits = b[p + 9] >> 6;
    // Length, type and checksum take four bytes each, and the length field counts none of them.
    p += 12 + static_cast<size_t>(len);
  }
  return f;
}

// libpng's simplified reader gives the file's pixels top-down as B, G, R, A.
Bytes SimplifiedBottomUp(const fs::path& path, uint32_t w, uint32_t h) {
  // libpng wants the structure zeroed and the version set before the first call. A failure returns
  // an empty buffer, which can't equal the picture.
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (png_image_begin_read_from_file(&image, path.c_str()) == 0) return {};
  image.format = PNG_FORMAT_BGRA;
  // The size depends on the format, so the format has to be set first.
  Bytes top(PNG_IMAGE_SIZE(image));
  if (png_image_finish_read(&image, nullptr, top.data(), 0, nullptr) == 0) return {};
  Bytes out;
  // The test comes before the decrement, so the unsigned counter ends after row 0 without running
  // past it: h = 2 gives rows 1 and 0.
  for (uint32_t r = h; r-- > 0;)
    out.insert(out.end(), top.begin() + r * w * 4, top.begin() + (r + 1) * w * 4);
  return out;
}

TEST_F(PngWriteTest, FilesCarrySettingsAndReadBackIdentically) {
  const struct {
    // levelBits is zlib's coarse class of the level: 0 for levels 0 and 1, 1 for 2 to 5, 2 for 6
    // and 3 for 7 to 9.
    int32_t level, interlace, levelBits;
  } rows[] = {{0, 0, 0}, {1, 1, 0}, {6, 0, 2}, {9, 1, 3}, {4, 0, 1}};
  // Neither side is a multiple of 8, so the interlaced files also contain passes with incomplete 8
  // x 8 tiles.
  const int32_t w = 13, h = 11;
  const Bytes picture = Picture(w, h);
  for (const auto& r : rows) {
    SCOPED_TRACE(testing::Message() << "level " << r.level << " interlace " << r.interlace);
    const fs::path path = dir_ / "out.png";
    ASSERT_EQ(WriteTo(path, w, h, picture, Settings(r.level, r.interlace)), Errors{});
    const PngFacts f = ReadFacts(path);
    EXPECT_EQ(f.width, static_cast<png_uint_32>(w));
    EXPECT_EQ(f.height, static_cast<png_uint_32>(h));
    EXPECT_EQ(f.bitDepth, 8);
    EXPECT_EQ(f.colorType, PNG_COLOR_TYPE_RGB_ALPHA);
    EXPECT_EQ(f.interlace, r.interlace);
    EXPECT_EQ(f.zlibLevelBits, r.levelBits);
    EXPECT_EQ(f.chunks, (std::vector<std::string>{"IHDR", "IDAT", "IEND"}));
    // Two independent readers check the pixels: libpng here and the project's own below. An error
    // shared by our writer and reader would still show in the first.
    EXPECT_TRUE(vxtest::SameBytes(SimplifiedBottomUp(path, w, h), picture));
    const vxtest::ReadOutcome back = vxtest::ReadWith<vx::PngReader>(path);
    ASSERT_TRUE(back.read);
    EXPECT_TRUE(vxtest::SameBytes(back.buffer, picture));
  }
}

TEST_F(PngWriteTest, PillowSeesRgbaOfTheBuffer) {
  const std::string python = vxtest::PillowPython();
  if (python.empty()) GTEST_SKIP() << "no Pillow";
  // Four different values make the channel order visible: B, G, R, A of 1, 2, 3, 4 must come out
  // of Pillow as R, G, B, A of 3, 2, 1, 4.
  const Bytes pixel = {1, 2, 3, 4};
  const fs::path path = dir_ / "one.png";
  ASSERT_EQ(WriteTo(path, 1, 1, pixel, Settings(6, 1)), Errors{});
  std::string out;
  ASSERT_EQ(
      vxtest::RunCommand(python + " -c \"from PIL import Image; im = Image.open('" + path.string() +
                             "'); print(im.mode, im.getpixel((0, 0)), im.info.get('interlace'))\"",
                         &out),
      0);
  EXPECT_EQ(out, "RGBA (3, 2, 1, 4) 1\n");
}

TEST_F(PngWriteTest, OverwritesLongerFileCompletely) {
  const Bytes picture = Picture(5, 4);
  // Equal input gives equal files, so a file written to a new path can serve as the reference.
  // Anything left of the 100000 old bytes would make old.png longer.
  ASSERT_EQ(WriteTo(dir_ / "fresh.png", 5, 4, picture, Settings(6, 0)), Errors{});
  vxtest::WriteFileBytes(dir_ / "old.png", Bytes(100000, 0x55));
  ASSERT_EQ(WriteTo(dir_ / "old.png", 5, 4, picture, Settings(6, 0)), Errors{});
  EXPECT_TRUE(vxtest::SameBytes(vxtest::ReadFileBytes(dir_ / "old.png"),
                                vxtest::ReadFileBytes(dir_ / "fresh.png")));
}

TEST_F(PngWriteTest, FailuresThrow) {
  const Bytes small = Picture(4, 4);
  const Bytes large = Picture(300, 300);
  const struct {
    int32_t level, interlace;
    int32_t w;
    // The pictures are square, so w serves as width and height. Each size runs plain and
    // interlaced, to meet the error in a short file and in a long one.
    const Bytes* data;
  } fullDisk[] = {{0, 0, 4, &small}, {9, 1, 4, &small}, {0, 0, 300, &large}, {6, 1, 300, &large}};
  if (fs::exists("/dev/full")) {
    // The count is taken before the failing writes and compared after them, so a file left open by
    // a throw is noticed.
    const size_t before = vxtest::OpenFileCount();
    for (const auto& r : fullDisk) {
      SCOPED_TRACE(testing::Message() << "/dev/full level " << r.level << " interlace "
                                      << r.interlace << " w " << r.w);
      EXPECT_EQ(WriteTo("/dev/full", r.w, r.w, *r.data, Settings(r.level, r.interlace)), ERR_WRITE);
    }
    EXPECT_EQ(vxtest::OpenFileCount(), before);
  }
  EXPECT_EQ(WriteTo(dir_ / "no_such_dir" / "x.png", 4, 4, small, Settings(6, 0)), ERR_OPEN);
  // A zero width is reported as a write error, unlike the missing directory above, which fails on
  // opening.
  EXPECT_EQ(WriteTo(dir_ / "zero.png", 0, 4, small, Settings(6, 0)), ERR_WRITE);
}

}  // namespace
