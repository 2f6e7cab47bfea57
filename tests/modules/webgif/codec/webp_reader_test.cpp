// WebP decoding: lossless exactly as libwebp decodes it, lossy within one step of Pillow's
// decode (which is libwebp's too), alpha, the first frame of an animation on a transparent
// canvas, and damaged files failing cleanly before any pixel memory exists.
#include "webgif/codec/webp_reader.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "core/errors.h"
#include "tests/modules/webgif/support/file_test.h"
#include "tests/modules/webgif/support/pillow_frame.h"
#include "tests/modules/webgif/support/webp_files.h"
#include "tests/support/read_back.h"
#include "tests/support/test_support.h"
#include "tests/support/thrown.h"

namespace {

namespace fs = std::filesystem;
using vxtest::Bytes;
using vxtest::Thrown;

// Encodes small pictures to WebP, writes them to the test's folder, reads them back through the
// reader and compares the buffer with libwebp's own decode and, where Pillow is there, with
// Pillow's. Opening and reading report separate errors, so the tests can tell damage found in the
// container from damage found in the pixel data. The frame count and scaling tests drive the
// reader directly, because they need calls between opening and reading that the plain helper has
// no place for.
vxtest::ReadOutcome Decode(const fs::path& path) { return vxtest::ReadWith<vx::WebpReader>(path); }

// Unequal sizes give 256, more than two bytes can ever differ, so a buffer of the wrong size fails
// a limit of one step as well. The bytes are promoted to int before the subtraction: 3 - 5 is -2
// and counts as 2, with no wrap to 254.
int LargestDifference(const Bytes& a, const Bytes& b) {
  if (a.size() != b.size()) return 256;
  int largest = 0;
  for (size_t i = 0; i < a.size(); ++i) largest = std::max(largest, std::abs(a[i] - b[i]));
  return largest;
}

class WebpReaderTest : public vxtest::FileTest {
 protected:
  // The raw file has one fixed name, so the cases of a loop reuse it. Callers look at the frame's
  // read flag before they touch its pixels.
  vxtest::PillowFrame Pillow(const fs::path& path) {
    return vxtest::PillowFirstFrame(path, dir_ / "pillow.raw");
  }
};

struct SizeCase {
  int width;
  int height;
  bool alpha;
};
// Lossy WebP works in blocks of 16 x 16, so a width of 17 and a height of 33 each run one pixel
// into a further block, and 1 x 1 fills only a corner of one.
const SizeCase kSizes[] = {{1, 1, false}, {3, 2, true}, {17, 9, false}, {64, 33, true}};

TEST_F(WebpReaderTest, LosslessDecodesExactlyAsLibwebpAndPillow) {
  for (const SizeCase& c : kSizes) {
    SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " alpha " << c.alpha);
    const Bytes picture = vxtest::TestPicture(c.width, c.height, c.alpha);
    const Bytes file = vxtest::EncodeLossless(picture, c.width, c.height);
    const fs::path path = Write("lossless.webp", file);
    const vxtest::ReadOutcome d = Decode(path);
    ASSERT_EQ(d.openError, 0);
    ASSERT_EQ(d.readError, 0);
    EXPECT_EQ(d.width, c.width);
    EXPECT_EQ(d.height, c.height);
    EXPECT_EQ(d.alphaDeep, c.alpha ? 8 : 0);
    EXPECT_EQ(d.buffer, vxtest::LibwebpDecode(file));
    // Where alpha leaves the colour visible, lossless is the picture itself.
    if (!c.alpha) {
      EXPECT_EQ(d.buffer, picture);
    }
    const vxtest::PillowFrame pillow = Pillow(path);
    // Without Pillow's frame the case still counts: the comparison with libwebp has been made by
    // now.
    if (!pillow.read) continue;
    EXPECT_EQ(d.buffer, pillow.pixels);
  }
}

TEST_F(WebpReaderTest, LossyIsLibwebpsDecodeAndWithinOneOfPillow) {
  for (const SizeCase& c : kSizes) {
    SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " alpha " << c.alpha);
    const Bytes picture = vxtest::TestPicture(c.width, c.height, c.alpha);
    const Bytes file = vxtest::EncodeLossy(picture, c.width, c.height, 80);
    const fs::path path = Write("lossy.webp", file);
    const vxtest::ReadOutcome d = Decode(path);
    ASSERT_EQ(d.openError, 0);
    ASSERT_EQ(d.readError, 0);
    EXPECT_EQ(d.alphaDeep, c.alpha ? 8 : 0);
    EXPECT_EQ(d.buffer, vxtest::LibwebpDecode(file));
    // Starts at 3 and steps by 4 to visit the alpha bytes alone. The colours may change in lossy
    // coding, but alpha must equal the source, or 255 throughout for a picture without it. The
    // assertion stops at the first wrong byte, so a bad plane does not print thousands of
    // failures.
    for (size_t i = 3; i < d.buffer.size(); i += 4) {
      ASSERT_EQ(d.buffer[i], c.alpha ? picture[i] : 255) << "alpha is kept whole, at " << i;
    }
    const vxtest::PillowFrame pillow = Pillow(path);
    if (!pillow.read) continue;
    // Equality is asked of libwebp's decode above; Pillow's may round a sample differently, so one
    // step is allowed.
    EXPECT_LE(LargestDifference(d.buffer, pillow.pixels), 1);
  }
}

TEST_F(WebpReaderTest, AnimationGivesItsFirstFrameOnATransparentCanvas) {
  const Bytes small = vxtest::TestPicture(6, 4, true, 1);
  const Bytes whole = vxtest::TestPicture(12, 10, false, 2);
  const Bytes smallFile = vxtest::EncodeLossless(small, 6, 4);
  const Bytes wholeFile = vxtest::EncodeLossless(whole, 12, 10);
  // The container stores frame offsets halved, so they are all even here. In the first two cases
  // the later frame covers the whole canvas, so a reader that went on past the first frame would
  // give a visibly different buffer.
  const struct {
    const char* name;
    std::vector<vxtest::AnimationFrame> frames;
    int alphaDepth;
  } cases[] = {
      {"small first frame", {{smallFile, 2, 4}, {wholeFile, 0, 0}}, 8},
      {"small frame without blending", {{smallFile, 4, 2, WEBP_MUX_NO_BLEND}, {wholeFile}}, 8},
      {"opaque first frame covers the canvas", {{wholeFile, 0, 0}, {smallFile, 2, 2}}, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path path = Write("animated.webp", vxtest::Animation(12, 10, c.frames));
    const vxtest::ReadOutcome d = Decode(path);
    ASSERT_EQ(d.openError, 0);
    ASSERT_EQ(d.readError, 0);
    EXPECT_EQ(d.width, 12);
    EXPECT_EQ(d.height, 10);
    EXPECT_EQ(d.alphaDeep, c.alphaDepth);
    // The first frame, decoded alone, sits at its offset; the rest of the canvas is zero.
    const vxtest::AnimationFrame& first = c.frames.front();
    int fw = 0, fh = 0;
    const Bytes frame = vxtest::LibwebpDecode(first.bitstream, &fw, &fh);
    Bytes expected(12 * 10 * 4, 0);
    for (int y = 0; y < fh; ++y) {
      // Both buffers are bottom-up, but the offset counts from the top. For the 6 x 4 frame at 2,4
      // its top row, y = 0, goes to canvas row 10 - 1 - 4 = 5, byte (5 * 12 + 2) * 4 = 248, and
      // comes from the frame's stored row 3, byte 72.
      const size_t to = (static_cast<size_t>(10 - 1 - (first.y + y)) * 12 + first.x) * 4;
      std::copy_n(&frame[static_cast<size_t>(fh - 1 - y) * fw * 4], fw * 4, &expected[to]);
    }
    EXPECT_EQ(d.buffer, expected);
    const vxtest::PillowFrame pillow = Pillow(path);
    if (!pillow.read) continue;
    EXPECT_EQ(d.buffer, pillow.pixels);
  }
}

// The frames the container lists: every frame of an animation, one for a still picture.
TEST_F(WebpReaderTest, CountsTheFramesOfAnAnimation) {
  // At 6 x 4 and offset 6,6 this picture ends exactly at the corner of the 12 x 10 canvas, so
  // every frame lies within it.
  const Bytes still = vxtest::EncodeLossless(vxtest::TestPicture(6, 4, false, 1), 6, 4);
  const struct {
    const char* name;
    Bytes file;
    int32_t frames;
  } cases[] = {
      {"still", still, 1},
      {"two frames", vxtest::Animation(12, 10, {{still, 0, 0}, {still, 6, 6}}), 2},
      {"five frames",
       vxtest::Animation(12, 10, {{still}, {still, 2, 2}, {still, 4, 4}, {still, 6, 6}, {still}}),
       5},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::u16string name = vxtest::Wide(Write("frames.webp", c.file));
    vx::WebpReader reader;
    reader.Open(name.c_str());
    // Counted straight after opening; no pixels have to be read first.
    EXPECT_EQ(reader.FrameCount(), c.frames);
  }
}

// Each of these must be refused at open, before a caller sizes a buffer from the claimed
// dimensions: the bare 16384 x 16384 canvas alone would ask for 1 GiB at four bytes a pixel.
TEST_F(WebpReaderTest, DamagedFilesFailCleanly) {
  const Bytes good = vxtest::EncodeLossy(vxtest::TestPicture(64, 64, true), 64, 64, 75);
  // Only 40 bytes are kept, so the size written next, little-endian 0x7FFFFFFF, lies far beyond
  // the end of the file.
  Bytes claimsHuge(good.begin(), good.begin() + 40);
  claimsHuge[4] = claimsHuge[5] = claimsHuge[6] = 0xFF;  // RIFF size near 2 GiB
  claimsHuge[7] = 0x7F;
  Bytes claimsNothing = good;
  std::fill_n(claimsNothing.begin() + 4, 4, 0);  // RIFF size smaller than its own header
  // A container header naming a 16384 x 16384 canvas and holding nothing else.
  const Bytes bareCanvas = {'R',  'I', 'F', 'F', 22,   0,    0,  0,    'W',  'E',
                            'B',  'P', 'V', 'P', '8',  'X',  10, 0,    0,    0,
                            0x10, 0,   0,   0,   0xFF, 0x3F, 0,  0xFF, 0x3F, 0};
  const struct {
    const char* name;
    Bytes bytes;
    Errors opened;
  } cases[] = {
      {"empty", {}, ERR_BAD_FORMAT},
      {"text", {'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l', 'd', '!', '\n'}, ERR_BAD_FORMAT},
      {"RIFF header only", Bytes(good.begin(), good.begin() + 12), ERR_BAD_FORMAT},
      {"cut in the bitstream", Bytes(good.begin(), good.begin() + good.size() / 2), ERR_BAD_FORMAT},
      {"size claimed past the file", claimsHuge, ERR_BAD_FORMAT},
      {"size of zero", claimsNothing, ERR_BAD_FORMAT},
      {"canvas without a frame", bareCanvas, ERR_BAD_FORMAT},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const vxtest::ReadOutcome d = Decode(Write("damaged.webp", c.bytes));
    EXPECT_EQ(d.openError, c.opened);
  }
  // A file that is not there has its own error, distinct from one that opens but is no WebP.
  EXPECT_EQ(Decode(dir_ / "missing.webp").openError, ERR_OPEN);
}

TEST_F(WebpReaderTest, DamageInsideTheBitstreamShowsAtDecode) {
  Bytes file = vxtest::EncodeLossless(vxtest::TestPicture(48, 48, true), 48, 48);
  // The first 40 bytes stay whole and the length does not change, so the container still parses
  // and open succeeds. The XOR with a nonzero value alters each byte it touches, and the error has
  // to come from decoding.
  for (size_t i = 40; i < file.size(); i += 3) file[i] ^= 0x5A;
  const vxtest::ReadOutcome d = Decode(Write("scrambled.webp", file));
  ASSERT_EQ(d.openError, 0);
  EXPECT_EQ(d.readError, ERR_READ);
}

}  // namespace

namespace {

// dwebp's picture of a file scaled to width x height (-scale, -pam), as B, G, R, A rows
// bottom-up; empty when dwebp fails.
Bytes DwebpScaled(const fs::path& file, int width, int height) {
  const fs::path out = file.string() + ".pam";
  if (vxtest::RunCommand("dwebp -quiet -scale " + std::to_string(width) + " " +
                         std::to_string(height) + " -pam '" + file.string() + "' -o '" +
                         out.string() + "'") != 0)
    return {};
  const Bytes pam = vxtest::ReadFileBytes(out);
  const std::string text(pam.begin(), pam.end());
  // The PAM header is text that ends with this line; the samples begin right after its 7
  // characters.
  const size_t end = text.find("ENDHDR\n");
  if (end == std::string::npos) return {};
  const uint8_t* samples = pam.data() + end + 7;
  // Four one-byte samples a pixel and nothing more: another size or channel count gives the empty
  // result instead of a misread picture.
  if (pam.size() - (end + 7) != static_cast<size_t>(width) * height * 4) return {};
  Bytes top(static_cast<size_t>(width) * height * 4);
  // PAM stores red first, so red and blue change places; its rows run top-down, hence the flip at
  // the end.
  for (size_t i = 0; i < top.size(); i += 4) {
    top[i] = samples[i + 2];
    top[i + 1] = samples[i + 1];
    top[i + 2] = samples[i];
    top[i + 3] = samples[i + 3];
  }
  return vxtest::FlipRows(top, width, height);
}

// A frame that covers the canvas comes out at the size asked for, as dwebp scales it, the rows
// bottom-up; a request beyond the stored size, or for an animation whose first frame leaves
// part of the canvas bare, keeps the stored size and the plain read.
TEST_F(WebpReaderTest, ScaledReadIsDwebpsScaledDecode) {
  const Bytes picture = vxtest::TestPicture(64, 33, false);
  const Bytes withAlpha = vxtest::TestPicture(64, 33, true);
  const struct {
    const char* name;
    Bytes file;
    // The size asked for, then the size delivered. Each side is limited by itself and the
    // proportions are not kept: 40 x 100 from a 64 x 33 picture gives 40 x 33.
    int wantWidth, wantHeight, width, height;
  } cases[] = {
      {"lossless", vxtest::EncodeLossless(picture, 64, 33), 20, 10, 20, 10},
      {"lossy with alpha", vxtest::EncodeLossy(withAlpha, 64, 33, 80), 33, 17, 33, 17},
      {"one side only", vxtest::EncodeLossless(picture, 64, 33), 40, 100, 40, 33},
      {"beyond the stored size", vxtest::EncodeLossless(picture, 64, 33), 90, 40, 64, 33},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path path = Write("scaled.webp", c.file);
    vx::WebpReader reader;
    reader.Open(vxtest::Wide(path).c_str());
    // Scaling is asked for after opening and before reading, and the buffer is then sized from the
    // delivered dimensions, not from the requested ones.
    reader.ScaleTo(c.wantWidth, c.wantHeight);
    ASSERT_EQ(reader.deliveredWidth(), c.width);
    ASSERT_EQ(reader.deliveredHeight(), c.height);
    // The filler makes bytes that the reader leaves unwritten show up in the comparison.
    Bytes got(static_cast<size_t>(c.width) * c.height * 4, 0xCD);
    reader.ReadImage(got.data());
    // A width of 64 marks the one case that stays unscaled, so libwebp's plain decode is the
    // reference there. If dwebp cannot run, the reference is empty and the test fails; it is not
    // skipped.
    const Bytes expected =
        c.width == 64 ? vxtest::LibwebpDecode(c.file) : DwebpScaled(path, c.width, c.height);
    ASSERT_FALSE(expected.empty());
    EXPECT_EQ(got, expected);
  }
  const Bytes small = vxtest::EncodeLossless(vxtest::TestPicture(6, 4, true, 1), 6, 4);
  const fs::path animated = Write("animated.webp", vxtest::Animation(12, 10, {{small, 2, 4}}));
  vx::WebpReader reader;
  reader.Open(vxtest::Wide(animated).c_str());
  // The 6 x 4 frame leaves most of the canvas bare, so this request must change nothing: the
  // delivered size stays 12 x 10 and the pixels equal a read without scaling.
  reader.ScaleTo(3, 2);
  EXPECT_EQ(reader.deliveredWidth(), 12);
  EXPECT_EQ(reader.deliveredHeight(), 10);
  Bytes got(12 * 10 * 4, 0xCD);
  reader.ReadImage(got.data());
  EXPECT_EQ(got, Decode(animated).buffer);
}

}  // namespace
