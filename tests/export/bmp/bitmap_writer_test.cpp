// BMP writing: the header bytes and padded rows, every depth read back by our reader and by
// Pillow, the dither phase's seed, the encoder's refusals and the failure paths.
#include "export/bmp/bitmap_writer.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <iomanip>
#include <memory>
#include <sstream>
#include <vector>

#include "core/byte_order.h"
#include "core/pixel.h"
#include "core/streams.h"
#include "export/bmp/bitmap_encoder.h"
#include "import/bmp/bitmap_reader.h"
#include "platform/clock.h"
#include "tests/support/read_back.h"
#include "tests/support/same_bytes.h"
#include "tests/support/test_support.h"
#include "tests/support/thrown.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

// Tests BMP output at three levels: exact file bytes, pictures read back by BitmapReader and by
// Pillow, and the encoder driven on its own. Pictures are four bytes per pixel in blue, green,
// red, alpha order with the bottom row first, which is also the row order in the file. Expected
// results are computed here from the same picture. The 16-bit ones repeat the dithering, so those
// tests fix the clock before writing, and TearDown releases it.
class BmpWriteTest : public ::testing::Test {
 protected:
  void TearDown() override { vx::SetMillisecondsSourceForTesting(nullptr); }

  // Writes the picture; false when the writer threw.
  static bool Write(const fs::path& path, int32_t w, int32_t h, const Bytes& data, uint8_t depth) {
    // Thrown gives back the error that was thrown, and Errors{} stands for none. Tests that care
    // which error it was call Thrown themselves.
    return vxtest::Thrown<Errors>([&] {
             vx::WriteBitmapFile(vxtest::Wide(path).c_str(), w, h, data.data(), depth);
           }) == Errors{};
  }

  vxtest::TempDir dir_;
};

// A picture whose channels vary by position, so row order and padding show.
Bytes Picture(int32_t w, int32_t h) {
  // Four bytes per pixel whatever depth is written, because the writer does the reduction.
  Bytes p(static_cast<size_t>(w) * h * 4);
  // The sum is cut to a byte: at i = 32 it is 1184 + 1 = 1185, which is stored as 161.
  for (size_t i = 0; i < p.size(); ++i) p[i] = static_cast<uint8_t>(i * 37 + (i >> 5));
  return p;
}

Bytes HeaderBytes(uint32_t fileSize, int32_t w, int32_t h, uint16_t bits, uint32_t imageSize) {
  // 14 bytes of file header and 40 of info header. Fields not set below, such as compression and
  // resolution, are expected to be zero in the file.
  Bytes b(54, 0);
  b[0] = 'B';
  b[1] = 'M';
  vx::StoreLe32(&b[2], fileSize);
  vx::StoreLe32(&b[10], 54);
  vx::StoreLe32(&b[14], 40);
  vx::StoreLe32(&b[18], static_cast<uint32_t>(w));
  vx::StoreLe32(&b[22], static_cast<uint32_t>(h));
  vx::StoreLe16(&b[26], 1);
  vx::StoreLe16(&b[28], bits);
  vx::StoreLe32(&b[34], imageSize);
  return b;
}

TEST_F(BmpWriteTest, WritesTheHeaderAndPaddedRows) {
  const fs::path path = dir_ / "a.bmp";
  // 3 x 2 at 24 bits: stride 12 (9 data bytes, 3 zero bytes).
  const Bytes picture = Picture(3, 2);
  ASSERT_TRUE(Write(path, 3, 2, picture, 24));
  // 54 header bytes plus two rows of 12 make 78, and the image size of 24 includes the padding.
  Bytes expected = HeaderBytes(78, 3, 2, 24, 24);
  // Rows are expected in buffer order, with no flip, and the fourth byte of each pixel is dropped.
  for (int r = 0; r < 2; ++r) {
    for (int x = 0; x < 3; ++x) {
      const uint8_t* p = &picture[static_cast<size_t>(r * 3 + x) * 4];
      expected.insert(expected.end(), p, p + 3);
    }
    expected.insert(expected.end(), {0, 0, 0});
  }
  EXPECT_TRUE(vxtest::SameBytes(vxtest::ReadFileBytes(path), expected));

  // 1 x 1 at 16 bits: the word in bytes 54-55, zeros in 56-57; white is 0x7FFF at any phase.
  ASSERT_TRUE(Write(path, 1, 1, {255, 255, 255, 9}, 16));
  expected = HeaderBytes(58, 1, 1, 16, 4);
  expected.insert(expected.end(), {0xFF, 0x7F, 0, 0});
  EXPECT_TRUE(vxtest::SameBytes(vxtest::ReadFileBytes(path), expected));

  // 32 bits keep alpha; writing over a longer file leaves exactly the new bytes.
  ASSERT_TRUE(Write(path, 1, 1, {1, 2, 3, 4}, 32));
  expected = HeaderBytes(58, 1, 1, 32, 4);
  expected.insert(expected.end(), {1, 2, 3, 4});
  EXPECT_TRUE(vxtest::SameBytes(vxtest::ReadFileBytes(path), expected));
}

uint32_t FiveMilliseconds() { return 5; }

// What a 16-bit file of picture reads back as: the reduction from phase 5, then << 3.
Bytes Dithered(const Bytes& picture) {
  // One phase runs over the whole picture without a restart at row ends, so pixels have to be
  // reduced in buffer order to match the file.
  vx::DitherPhase phase(5);
  Bytes out;
  for (size_t i = 0; i < picture.size(); i += 4) {
    const uint16_t w = phase.Reduce(picture[i], picture[i + 1], picture[i + 2]);
    // Blue sits in the low five bits, then green, then red. White, 0x7FFF, comes back as 31 << 3 =
    // 248 in each channel. The format stores no alpha, so 255 is expected.
    out.insert(out.end(), {vx::Expand5(w), vx::Expand5(w >> 5), vx::Expand5(w >> 10), 255});
  }
  return out;
}

TEST_F(BmpWriteTest, EveryDepthReadsBackThroughOurReader) {
  vx::SetMillisecondsSourceForTesting(&FiveMilliseconds);
  // Odd width: every depth pads its rows; more than one 64-pixel dither slice per row.
  constexpr int32_t kWidth = 77, kHeight = 7;
  const Bytes picture = Picture(kWidth, kHeight);
  Bytes opaque = picture;
  // Starts at the first alpha byte. At 24 bits alpha is not stored, and the reader is expected to
  // fill in 255.
  for (size_t i = 3; i < opaque.size(); i += 4) opaque[i] = 255;
  struct Row {
    uint8_t depth;
    Bytes expected;
  };
  // Only the 32-bit file returns the picture unchanged. A row of 77 pixels takes 231 bytes padded
  // to 232 at 24 bits, and 154 padded to 156 at 16 bits.
  const Row rows[] = {{32, picture}, {24, opaque}, {16, Dithered(picture)}};
  for (const Row& row : rows) {
    SCOPED_TRACE(static_cast<int>(row.depth));
    const fs::path path = dir_ / ("d" + std::to_string(row.depth) + ".bmp");
    ASSERT_TRUE(Write(path, kWidth, kHeight, picture, row.depth));
    const vxtest::ReadOutcome back = vxtest::ReadWith<vx::BitmapReader>(path);
    ASSERT_TRUE(back.read);
    EXPECT_TRUE(vxtest::SameBytes(back.buffer, row.expected));
  }
}

uint32_t ThirteenMilliseconds() { return 13; }
uint32_t SixMilliseconds() { return 6; }

TEST_F(BmpWriteTest, DitherPhaseIsSeededFromTheMillisecondsModuloEight) {
  constexpr int32_t kWidth = 16, kHeight = 4;
  // 16 x 4 x 4 is 256 bytes, so each byte value occurs exactly once.
  Bytes gradient(static_cast<size_t>(kWidth) * kHeight * 4);
  for (size_t i = 0; i < gradient.size(); ++i) gradient[i] = static_cast<uint8_t>(i);
  const auto writeWith = [&](uint32_t (*clock)(), const char* file) {
    vx::SetMillisecondsSourceForTesting(clock);
    EXPECT_TRUE(Write(dir_ / file, kWidth, kHeight, gradient, 16));
    return vxtest::ReadFileBytes(dir_ / file);
  };
  const Bytes five = writeWith(&FiveMilliseconds, "5.bmp");
  // 13 modulo 8 is 5, so this file must equal the first one. 6 gives another phase, and with equal
  // headers the difference has to be in the pixels.
  EXPECT_TRUE(vxtest::SameBytes(writeWith(&ThirteenMilliseconds, "13.bmp"), five));
  EXPECT_NE(writeWith(&SixMilliseconds, "6.bmp"), five);
}

TEST_F(BmpWriteTest, PillowReadsEveryDepth) {
  const std::string python = vxtest::PillowPython();
  if (python.empty()) GTEST_SKIP() << "no Pillow";
  vx::SetMillisecondsSourceForTesting(&FiveMilliseconds);
  constexpr int32_t kWidth = 5, kHeight = 3;
  const Bytes picture = Picture(kWidth, kHeight);
  for (uint8_t depth : {16, 24, 32}) {
    SCOPED_TRACE(static_cast<int>(depth));
    const fs::path path = dir_ / ("p" + std::to_string(depth) + ".bmp");
    ASSERT_TRUE(Write(path, kWidth, kHeight, picture, depth));
    std::string out;
    // The shell takes the double quotes, so the Python code inside uses single ones. Converting to
    // RGB removes the alpha of the 32-bit file before the comparison.
    ASSERT_EQ(vxtest::RunCommand(
                  python +
                      " -c \"import sys; from PIL import Image; im = Image.open(sys.argv[1]); "
                      "print(im.size[0], im.size[1], im.convert('RGB').tobytes().hex())\" " +
                      path.string(),
                  &out),
              0);
    // Pillow's rows are top-down R, G, B; it widens a 5-bit channel as v x 255 / 31.
    const Bytes source = depth == 16 ? Dithered(picture) : picture;
    std::ostringstream hex;
    // Written while the stream is still decimal; std::hex in the loop stays in force once set.
    hex << kWidth << ' ' << kHeight << ' ';
    // Starts at the last buffer row, which is the top of the picture.
    for (int32_t r = kHeight - 1; r >= 0; --r) {
      for (int32_t x = 0; x < kWidth; ++x) {
        const uint8_t* p = &source[static_cast<size_t>(r * kWidth + x) * 4];
        for (int c : {2, 1, 0}) {
          // Dithered values are already shifted up, so >> 3 recovers the 5-bit value: 128 becomes
          // 16, and 16 x 255 / 31 gives 131. The other depths compare directly.
          const uint8_t v = depth == 16 ? static_cast<uint8_t>((p[c] >> 3) * 255 / 31) : p[c];
          hex << std::hex << std::setw(2) << std::setfill('0') << static_cast<int>(v);
        }
      }
    }
    // Cuts the newline that print adds. Empty output stays an empty string, since npos + 1 wraps
    // to 0.
    EXPECT_EQ(out.substr(0, out.find_last_not_of('\n') + 1), hex.str());
  }
}

// Takes whatever it is given.
struct Sink : vx::OutputStream {
  // Reports a full write, so an error seen in the test comes from the encoder.
  int32_t Write(const uint8_t*, int32_t length) override { return length; }
};

TEST(BitmapEncoderTest, RefusesDepthsAndRowsItCannotWrite) {
  vx::BitmapInfoHeader h = vx::MakeBitmapInfoHeader(2, 1, 7);
  vx::BitmapEncoder odd;
  // A depth of 7 is refused at once, whereas 8 is accepted here and refused only when a row is
  // written.
  EXPECT_EQ(vxtest::Thrown<Errors>([&] { odd.Initialize(h); }), ERR_BAD_ARGUMENT);
  EXPECT_EQ(odd.header().biWidth, 0);  // cleared on failure

  const uint8_t row[12] = {};
  h.biBitCount = 8;
  auto paletted = std::make_unique<vx::BitmapEncoder>();
  paletted->Initialize(h);
  const vx::OutputChain palettedChain(std::move(paletted), std::make_unique<Sink>());
  vx::OutputFilter& palettedHead = *palettedChain.head();
  // Two pixels at four bytes each make 8, a valid input row, so the refusal is about the depth.
  EXPECT_EQ(vxtest::Thrown<Errors>([&] { palettedHead.Write(row, 8); }), ERR_UNSUPPORTED);
  EXPECT_EQ(vxtest::Thrown<Errors>([&] { palettedHead.Write(row, 6); }),
            ERR_BAD_ARGUMENT);  // length checked first

  h.biBitCount = 24;
  auto encoder = std::make_unique<vx::BitmapEncoder>();
  encoder->Initialize(h);
  // Two pixels take 6 bytes, padded to 8. The stride is read before the move below, which leaves
  // encoder empty.
  EXPECT_EQ(encoder->stride(), 8);
  const vx::OutputChain chain(std::move(encoder), std::make_unique<Sink>());
  EXPECT_EQ(vxtest::Thrown<Errors>([&] { chain.head()->Write(row, 12); }),
            ERR_BAD_ARGUMENT);  // not one row
  // The result counts the input bytes consumed.
  EXPECT_EQ(chain.head()->Write(row, 8), 8);
}

TEST_F(BmpWriteTest, FailuresThrowAndCloseTheFile) {
  const Bytes picture = Picture(4, 4);
  EXPECT_FALSE(Write(dir_ / "missing" / "a.bmp", 4, 4, picture, 24));
  // Writes to this device fail as if the disk were full. Systems without it have checked only the
  // missing directory by now.
  if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  const size_t before = vxtest::OpenFileCount();
  for (uint8_t depth : {16, 24, 32}) {
    SCOPED_TRACE(static_cast<int>(depth));
    EXPECT_EQ(vxtest::Thrown<Errors>(
                  [&] { vx::WriteBitmapFile(u"/dev/full", 4, 4, picture.data(), depth); }),
              ERR_WRITE);
  }
  // An equal count shows that the throwing writes left no file open.
  EXPECT_EQ(vxtest::OpenFileCount(), before);
}

}  // namespace
