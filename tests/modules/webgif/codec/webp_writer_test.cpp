// WebP writing: lossless files give the buffer back byte for byte (colour under transparent
// pixels included), quality and method act on the file, alpha is kept, Pillow reads the files,
// and bad sizes or unwritable files fail, the first before any file is made.
#include "webgif/codec/webp_writer.h"

#include <gtest/gtest.h>
#include <webp/decode.h>

#include <cstdlib>
#include <filesystem>

#include "core/errors.h"
#include "tests/modules/webgif/support/pillow_frame.h"
#include "tests/modules/webgif/support/webp_files.h"
#include "tests/support/test_support.h"
#include "tests/support/thrown.h"

namespace {

namespace fs = std::filesystem;
using vxtest::Bytes;
using vxtest::Thrown;

// Drives WriteWebpFile with real files in a temporary folder and judges the results with
// independent readers: libwebp for pixels and bitstream features, and Pillow when it can read the
// file. Encode is the common path from a picture buffer and settings to the file's bytes; it turns
// a thrown error into an empty buffer, so callers check for emptiness or pass an Errors pointer.
// The tests for refused arguments and unwritable targets call the writer directly, because there
// the error code and the path are what is checked.
class WebpWriterTest : public ::testing::Test {
 protected:
  // The file's bytes, or empty when the writer threw (what it threw in *error).
  Bytes Encode(const vx::WebpSettings& settings, const Bytes& picture, int width, int height,
               Errors* error = nullptr) {
    // Every call writes to this one name, so a second encoding replaces the first; callers compare
    // the returned copies, not the file.
    const fs::path path = dir_ / "out.webp";
    const std::u16string name = vxtest::Wide(path);
    const Errors thrown = Thrown<Errors>(
        [&] { vx::WriteWebpFile(name.c_str(), width, height, picture.data(), settings); });
    if (error != nullptr) *error = thrown;
    // Zero counts as "nothing thrown", and only then is the file read back.
    return thrown == 0 ? vxtest::ReadFileBytes(path) : Bytes();
  }
  // gtest builds a new fixture for each TEST_F, so files made by one test are not seen by the
  // next.
  vxtest::TempDir dir_;
};

// The values go in by position (quality, lossless flag, method), so both helpers depend on the
// field order of WebpSettings.
vx::WebpSettings Lossless(int method = 4) { return {75, 1, method}; }
vx::WebpSettings Lossy(int quality, int method = 4) { return {quality, 0, method}; }

// Averages over all bytes, alpha included. Bytes are promoted to int before the subtraction, so 3
// - 250 gives -247 and counts as 247 instead of wrapping. b must be at least as long as a, and a
// must not be empty, or the division is 0/0.
double MeanDifference(const Bytes& a, const Bytes& b) {
  double sum = 0;
  for (size_t i = 0; i < a.size(); ++i) sum += std::abs(a[i] - b[i]);
  return sum / static_cast<double>(a.size());
}

TEST_F(WebpWriterTest, LosslessGivesTheBufferBackWhole) {
  const struct {
    int width, height;
    bool alpha;
    int method;
  } cases[] = {{1, 1, false, 4}, {2, 3, true, 0}, {31, 17, true, 6}, {100, 7, false, 3}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " method " << c.method);
    const Bytes picture = vxtest::TestPicture(c.width, c.height, c.alpha);
    const Bytes file = Encode(Lossless(c.method), picture, c.width, c.height);
    // An empty buffer means the writer threw, so the case stops before the decoders are given
    // nothing.
    ASSERT_FALSE(file.empty());
    EXPECT_EQ(vxtest::LibwebpDecode(file), picture);
    WebPBitstreamFeatures features;
    // This must be an ASSERT: features starts uninitialised and is filled only when the call
    // succeeds.
    ASSERT_EQ(WebPGetFeatures(file.data(), file.size(), &features), VP8_STATUS_OK);
    EXPECT_EQ(features.format, 2);  // lossless
    EXPECT_EQ(features.has_alpha != 0, c.alpha);
  }
}

TEST_F(WebpWriterTest, QualityAndMethodActOnTheFile) {
  // One picture serves every encoding and one setting moves at a time, so a change in size can
  // only come from that setting.
  const Bytes picture = vxtest::TestPicture(128, 128, false);
  const Bytes q10 = Encode(Lossy(10), picture, 128, 128);
  const Bytes q50 = Encode(Lossy(50), picture, 128, 128);
  const Bytes q95 = Encode(Lossy(95), picture, 128, 128);
  // The comparison is strict on purpose: equal sizes would mean that the quality never reached the
  // encoder.
  EXPECT_LT(q10.size(), q50.size());
  EXPECT_LT(q50.size(), q95.size());
  WebPBitstreamFeatures features;
  ASSERT_EQ(WebPGetFeatures(q95.data(), q95.size(), &features), VP8_STATUS_OK);
  EXPECT_EQ(features.format, 1);  // lossy
  // More bytes buy a closer picture.
  EXPECT_LT(MeanDifference(vxtest::LibwebpDecode(q95), picture),
            MeanDifference(vxtest::LibwebpDecode(q10), picture));
  // The slowest method searches further and finds a smaller file than the fastest.
  EXPECT_LT(Encode(Lossless(6), picture, 128, 128).size(),
            Encode(Lossless(0), picture, 128, 128).size());
  // The same holds for lossy files: quality stays at 75 and only the method differs.
  EXPECT_LT(Encode(Lossy(75, 6), picture, 128, 128).size(),
            Encode(Lossy(75, 0), picture, 128, 128).size());
}

TEST_F(WebpWriterTest, LossyKeepsAlphaAndPillowReadsTheFiles) {
  const Bytes alpha = vxtest::TestPicture(20, 10, true);
  const Bytes opaque = vxtest::TestPicture(20, 10, false);
  const struct {
    const char* name;
    vx::WebpSettings settings;
    const Bytes* picture;
  } cases[] = {
      {"lossy with alpha", Lossy(80), &alpha},
      {"lossy opaque", Lossy(80), &opaque},
      {"lossless with alpha", Lossless(), &alpha},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Bytes file = Encode(c.settings, *c.picture, 20, 10);
    const Bytes decoded = vxtest::LibwebpDecode(file);
    // Equal sizes (20 x 10 x 4 = 800 bytes) make the indexing into the source picture below valid.
    ASSERT_EQ(decoded.size(), c.picture->size());
    // Alpha is the fourth byte of each pixel, hence the start at 3 and the step of 4. It must
    // match the source exactly even in the lossy cases, whose colours are not compared with the
    // source.
    for (size_t i = 3; i < decoded.size(); i += 4) ASSERT_EQ(decoded[i], (*c.picture)[i]) << i;
    const fs::path path = dir_ / "pillow.webp";
    vxtest::WriteFileBytes(path, file);
    const vxtest::PillowFrame pillow = vxtest::PillowFirstFrame(path, dir_ / "pillow.raw");
    // Without a frame from Pillow only the rest of this case is left out; the libwebp checks above
    // have already run.
    if (!pillow.read) continue;
    EXPECT_EQ(pillow.width, 20);
    EXPECT_EQ(pillow.height, 10);
    // Pillow shows transparent pixels as they were decoded; where alpha is 0 a lossy file
    // keeps no colour worth comparing.
    for (size_t i = 0; i < decoded.size(); i += 4) {
      if (decoded[i + 3] == 0) continue;
      // Colour may differ by one step between the two decoders, alpha by none.
      ASSERT_LE(std::abs(pillow.pixels[i] - decoded[i]), 1) << i;
      ASSERT_EQ(pillow.pixels[i + 3], decoded[i + 3]) << i;
    }
  }
}

TEST_F(WebpWriterTest, RefusedArgumentsMakeNoFile) {
  const Bytes picture = vxtest::TestPicture(4, 4, false);
  // Each row spoils one argument and keeps the others valid, so the error can only be due to that
  // one.
  const struct {
    const char* name;
    vx::WebpSettings settings;
    int width, height;
    bool pixels;
  } cases[] = {
      {"zero width", Lossy(75), 0, 4, true},
      {"zero height", Lossy(75), 4, 0, true},
      {"too wide", Lossy(75), vx::kWebpMaxSide + 1, 1, true},
      {"too tall", Lossy(75), 1, vx::kWebpMaxSide + 1, true},
      {"no pixels", Lossy(75), 4, 4, false},
      {"quality above 100", Lossy(101), 4, 4, true},
      {"method above 6", Lossy(75, 7), 4, 4, true},
      {"negative method", Lossless(-1), 4, 4, true},
  };
  // The rows share this path and nothing removes it, so the file must still be absent after the
  // last of them.
  const fs::path path = dir_ / "never.webp";
  const std::u16string name = vxtest::Wide(path);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Thrown<Errors>([&] {
                vx::WriteWebpFile(name.c_str(), c.width, c.height,
                                  c.pixels ? picture.data() : nullptr, c.settings);
              }),
              ERR_BAD_ARGUMENT);
    EXPECT_FALSE(fs::exists(path));
  }
}

TEST_F(WebpWriterTest, UnwritableFilesFail) {
  const Bytes picture = vxtest::TestPicture(300, 300, true);
  const vx::WebpSettings lossless = Lossless();
  const std::u16string folderless = vxtest::Wide(dir_ / "no" / "such" / "folder.webp");
  // The parent folders do not exist, so opening fails; the writer is not expected to create them.
  EXPECT_EQ(Thrown<Errors>(
                [&] { vx::WriteWebpFile(folderless.c_str(), 300, 300, picture.data(), lossless); }),
            ERR_OPEN);
  // On Linux /dev/full opens normally and then refuses the data with "no space left", which tells
  // a write error apart from an open error.
  EXPECT_EQ(
      Thrown<Errors>([&] { vx::WriteWebpFile(u"/dev/full", 300, 300, picture.data(), lossless); }),
      ERR_WRITE);
  // An existing longer file is replaced whole.
  const fs::path path = dir_ / "old.webp";
  // 500000 bytes is more than the raw picture (300 x 300 x 4 = 360000), so the old file outsizes
  // even the unpacked pixels.
  vxtest::WriteFileBytes(path, Bytes(500000, 0x55));
  const std::u16string name = vxtest::Wide(path);
  vx::WriteWebpFile(name.c_str(), 300, 300, picture.data(), lossless);
  EXPECT_EQ(vxtest::LibwebpDecode(vxtest::ReadFileBytes(path)), picture);
}

}  // namespace
