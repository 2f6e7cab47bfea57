// The eight orientations against Pillow's ImageOps.exif_transpose on the same picture, stored
// with each orientation in its EXIF block.
#include "core/metadata/orientation.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "tests/support/test_support.h"

namespace {

using vx::Bytes;

// Pillow writes the 5 x 3 picture with orientation n in its EXIF block, reads it back and
// turns it; each o<n>.rgba holds "width height\n" and the turned RGBA rows, top row first.
constexpr const char* kPillowScript = R"(
import sys
from PIL import Image, ImageOps
out = sys.argv[1]
im = Image.new('RGBA', (5, 3))
for y in range(3):
    for x in range(5):
        im.putpixel((x, y), (x * 40 + 10, y * 60 + 20, (x + y) * 17, 200 + x))
open(out + '/stored.rgba', 'wb').write(im.tobytes())
for n in range(1, 9):
    e = Image.Exif()
    e[0x0112] = n
    im.save(out + '/o%d.png' % n, exif=e.tobytes())
    turned = ImageOps.exif_transpose(Image.open(out + '/o%d.png' % n)).convert('RGBA')
    open(out + '/o%d.rgba' % n, 'wb').write(('%d %d\n' % turned.size).encode() + turned.tobytes())
)";

// RGBA rows top first to the image buffer's B, G, R, A rows bottom first.
Bytes ToBuffer(const uint8_t* rgba, int32_t w, int32_t h) {
  Bytes out(static_cast<size_t>(w) * h * 4);
  for (int32_t y = 0; y < h; ++y) {
    for (int32_t x = 0; x < w; ++x) {
      const uint8_t* s = rgba + (static_cast<size_t>(y) * w + x) * 4;
      uint8_t* d = out.data() + (static_cast<size_t>(h - 1 - y) * w + x) * 4;
      d[0] = s[2];
      d[1] = s[1];
      d[2] = s[0];
      d[3] = s[3];
    }
  }
  return out;
}

TEST(OrientationCase, EveryOrientationTurnsAsPillowDoes) {
  const std::string python = vxtest::PillowPython();
  if (python.empty()) GTEST_SKIP() << "no Pillow";
  vxtest::TempDir dir;
  const auto script = dir / "turn.py";
  std::ofstream(script) << kPillowScript;
  ASSERT_EQ(vxtest::RunCommand(python + " " + script.string() + " " + dir.path().string()), 0);
  const Bytes stored = vxtest::ReadFileBytes(dir / "stored.rgba");
  ASSERT_EQ(stored.size(), 5u * 3 * 4);
  const Bytes buffer = ToBuffer(stored.data(), 5, 3);
  for (int32_t n = 1; n <= 8; ++n) {
    SCOPED_TRACE(n);
    const Bytes file = vxtest::ReadFileBytes(dir / ("o" + std::to_string(n) + ".rgba"));
    const size_t newline = std::string(file.begin(), file.end()).find('\n');
    ASSERT_NE(newline, std::string::npos);
    int32_t w = 0, h = 0;
    std::istringstream(std::string(file.begin(), file.begin() + newline)) >> w >> h;
    const vx::OrientedImage turned = vx::ApplyOrientation(buffer.data(), 5, 3, n);
    EXPECT_EQ(turned.width, w);
    EXPECT_EQ(turned.height, h);
    EXPECT_EQ(vx::OrientationSwapsAxes(n), w == 3);
    EXPECT_EQ(turned.pixels, ToBuffer(file.data() + newline + 1, w, h));
  }
}

TEST(OrientationCase, OtherValuesAndEmptyPicturesCopy) {
  const Bytes one = {1, 2, 3, 4, 5, 6, 7, 8};
  for (int32_t n : {0, 9, -1}) {
    SCOPED_TRACE(n);
    const vx::OrientedImage same = vx::ApplyOrientation(one.data(), 2, 1, n);
    EXPECT_EQ(same.width, 2);
    EXPECT_EQ(same.pixels, one);
  }
  const vx::OrientedImage empty = vx::ApplyOrientation(nullptr, 0, 7, 6);
  EXPECT_EQ(empty.width, 7);
  EXPECT_EQ(empty.height, 0);
  EXPECT_TRUE(empty.pixels.empty());
}

}  // namespace
