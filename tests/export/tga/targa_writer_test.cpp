// Targa writing: the files (header and pixel bytes, run-length packets, read back by our
// reader and by Pillow) and the failure paths.
#include "export/tga/targa_writer.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

#include "core/pixel.h"
#include "import/tga/targa_reader.h"
#include "platform/clock.h"
#include "tests/support/read_back.h"
#include "tests/support/same_bytes.h"
#include "tests/support/test_support.h"
#include "tests/support/thrown.h"

namespace {

using Bytes = std::vector<uint8_t>;

// The clock hook takes a plain function pointer, which can carry no state, so the time travels
// through this variable. Set it before the write it is meant for; the dither at 16 bits starts
// from it.
uint32_t g_milliseconds = 0;
uint32_t FixedMilliseconds() { return g_milliseconds; }

// Replaces the clock for the length of each test, so 16-bit files come out the same on each run.
class TargaWriteFiles : public ::testing::Test {
 protected:
  void SetUp() override { vx::SetMillisecondsSourceForTesting(&FixedMilliseconds); }
  void TearDown() override { vx::SetMillisecondsSourceForTesting(nullptr); }

  // Writes width x height pixels of data to a file and returns its bytes.
  Bytes WriteBytes(uint8_t depth, bool rle, int32_t width, int32_t height, const Bytes& data) {
    // Each call writes the same name. ReplacesALongerFileAndCutsSizesTo16Bits relies on it: it
    // puts a long file there first.
    const auto path = dir_ / "out.tga";
    // A non-fatal check, because GoogleTest's fatal ones cannot be used in a function that returns
    // a value.
    EXPECT_EQ(vxtest::Thrown<Errors>([&] {
                vx::WriteTargaFile(vxtest::Wide(path).c_str(), width, height, data.data(), depth,
                                   rle);
              }),
              Errors{});
    return vxtest::ReadFileBytes(path);
  }

  // Goes through a second file, so the bytes under test may come from any earlier WriteBytes call
  // and out.tga stays as it was.
  Bytes ReadBack(const Bytes& file) {
    const auto path = dir_ / "back.tga";
    vxtest::WriteFileBytes(path, file);
    const vxtest::ReadOutcome back = vxtest::ReadWith<vx::TargaReader>(path);
    EXPECT_TRUE(back.read);
    return back.buffer;
  }

  vxtest::TempDir dir_;
};

// A picture with flat stretches, steps and noise, so that every packet kind appears.
Bytes TestPicture(int32_t width, int32_t height) {
  Bytes data(static_cast<size_t>(width) * height * 4);
  uint32_t seed = 7;
  for (int32_t y = 0; y < height; ++y) {
    for (int32_t x = 0; x < width; ++x) {
      uint8_t* p = &data[(static_cast<size_t>(y) * width + x) * 4];
      seed = seed * 1103515245u + 12345u;
      // Stretches are seven pixels long and shift with the row: in row 0, pixels 0 to 6 are noise,
      // 7 to 20 flat and 21 to 27 noise again.
      const bool flat = (x / 7 + y) % 3 != 0;
      for (int c = 0; c < 4; ++c)
        p[c] = flat ? static_cast<uint8_t>(40 * c + y) : static_cast<uint8_t>(seed >> (8 + c * 5));
    }
  }
  return data;
}

TEST_F(TargaWriteFiles, HeaderAndPixelBytes) {
  const Bytes two = {1, 2, 3, 4, 5, 6, 7, 8};
  // After the 18 header bytes come the pixels. Byte 2 is the image type, 12 and 14 start width and
  // height, 16 is the depth. At 24 bits the alphas 4 and 8 are dropped.
  EXPECT_TRUE(
      vxtest::SameBytes(WriteBytes(24, false, 2, 1, two),
                        {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 0, 1, 0, 24, 0, 1, 2, 3, 5, 6, 7}));
  // Byte 17 is 8 here because the pixels carry eight alpha bits.
  EXPECT_TRUE(vxtest::SameBytes(
      WriteBytes(32, false, 2, 1, two),
      {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 0, 1, 0, 32, 8, 1, 2, 3, 4, 5, 6, 7, 8}));
  // White is 0x7FFF in 5-5-5 and is stored low byte first. The alphas 0 and 9 leave no trace in
  // the top bit, and the dither must not darken full white.
  const Bytes white = {255, 255, 255, 0, 255, 255, 255, 9};
  EXPECT_TRUE(vxtest::SameBytes(
      WriteBytes(16, false, 2, 1, white),
      {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 0, 1, 0, 16, 0, 0xFF, 0x7F, 0xFF, 0x7F}));
  const Bytes run = WriteBytes(24, true, 2, 1, two);
  ASSERT_GE(run.size(), 18u);
  // 10 is the run-length form of type 2, true colour.
  EXPECT_EQ(run[2], 10);
}

TEST_F(TargaWriteFiles, RunLengthPacketsAreCutPerRow) {
  // Turns each id into a pixel id, id + 1, id + 2, so equal ids make a run. The 0x77 alpha must
  // not appear in 24-bit packets.
  auto pixels = [](std::initializer_list<int> ids) {
    Bytes row;
    for (int id : ids)
      row.insert(row.end(), {static_cast<uint8_t>(id), static_cast<uint8_t>(id + 1),
                             static_cast<uint8_t>(id + 2), 0x77});
    return row;
  };
  struct Row {
    const char* name;
    Bytes row;
    Bytes packets;
  };
  Bytes equal130;
  for (int i = 0; i < 130; ++i) equal130.insert(equal130.end(), {1, 2, 3, 0});
  Bytes raw130 = pixels({});
  for (int i = 0; i < 130; ++i) raw130.insert(raw130.end(), {static_cast<uint8_t>(i), 0, 0, 0});
  // A raw packet stores its pixel count less one and holds at most 128: 0x7F covers pixels 0 to
  // 127, then 0x01 the two left over, 128 and 129.
  Bytes expectedRaw130 = {0x7F};
  for (int i = 0; i < 128; ++i)
    expectedRaw130.insert(expectedRaw130.end(), {static_cast<uint8_t>(i), 0, 0});
  expectedRaw130.insert(expectedRaw130.end(), {0x01, 128, 0, 0, 129, 0, 0});
  // The top bit marks a run and the rest is the count less one: four equal pixels give 0x80 + 3 =
  // 0x83, and 130 split into 0xFF for 128 and 0x81 for 2.
  const Row rows[] = {
      {"four equal", pixels({1, 1, 1, 1}), {0x83, 1, 2, 3}},
      {"130 equal", equal130, {0xFF, 1, 2, 3, 0x81, 1, 2, 3}},
      {"three different", pixels({1, 4, 7}), {0x02, 1, 2, 3, 4, 5, 6, 7, 8, 9}},
      {"A A B", pixels({1, 1, 4}), {0x81, 1, 2, 3, 0x00, 4, 5, 6}},
      {"A B C C", pixels({1, 4, 7, 7}), {0x01, 1, 2, 3, 4, 5, 6, 0x81, 7, 8, 9}},
      {"130 different", raw130, expectedRaw130},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const auto width = static_cast<int32_t>(row.row.size() / 4);
    Bytes twoRows = row.row;
    // The second row repeats the first, so a packet running over the row end would show: four
    // equal pixels would become one 0x87 packet instead of two of 0x83.
    twoRows.insert(twoRows.end(), row.row.begin(), row.row.end());
    const Bytes file = WriteBytes(24, true, width, 2, twoRows);
    Bytes expected = row.packets;
    expected.insert(expected.end(), row.packets.begin(), row.packets.end());  // each row anew
    ASSERT_GT(file.size(), 18u);
    EXPECT_TRUE(vxtest::SameBytes(Bytes(file.begin() + 18, file.end()), expected));
  }
}

TEST_F(TargaWriteFiles, ReadBackByOurReader) {
  const int32_t width = 150, height = 5;  // more than one 64-pixel dither slice per row
  const Bytes data = TestPicture(width, height);
  for (uint8_t depth : {16, 24, 32}) {
    SCOPED_TRACE(static_cast<int>(depth));
    for (uint32_t ms : {0u, 5u, 999u}) {
      g_milliseconds = ms;
      Bytes expected = data;
      if (depth == 24) {
        // A 24-bit file has no alpha, and the reader gives 255 for it.
        for (size_t i = 3; i < expected.size(); i += 4) expected[i] = 255;
      } else if (depth == 16) {
        // One phase, started from the same time as the writer's, serves the whole picture, with
        // pixels taken in buffer order.
        vx::DitherPhase phase = vx::DitherPhase::FromMilliseconds(ms);
        for (size_t i = 0; i < expected.size(); i += 4) {
          const uint16_t w = phase.Reduce(data[i], data[i + 1], data[i + 2]);
          // Blue lies in the low five bits of the word, green five bits up and red ten.
          expected[i] = vx::Expand5(w);
          expected[i + 1] = vx::Expand5(w >> 5);
          expected[i + 2] = vx::Expand5(w >> 10);
          expected[i + 3] = 255;
        }
      }
      const Bytes plain = WriteBytes(depth, false, width, height, data);
      const Bytes rle = WriteBytes(depth, true, width, height, data);
      // True because of the flat stretches; pure noise would grow by its packet bytes.
      EXPECT_LT(rle.size(), plain.size());
      EXPECT_TRUE(vxtest::SameBytes(ReadBack(plain), expected));
      EXPECT_TRUE(vxtest::SameBytes(ReadBack(rle), expected));
    }
  }
}

TEST_F(TargaWriteFiles, ReadBackByPillow) {
  const std::string python = vxtest::PillowPython();
  if (python.empty()) GTEST_SKIP() << "Pillow not installed";
  const int32_t width = 37, height = 5;
  const Bytes data = TestPicture(width, height);
  const auto path = dir_ / "pillow.tga";
  const auto raw = dir_ / "pillow.raw";
  // Pillow gives rows top-down as R, G, B, A.
  const std::string script = "from PIL import Image; im = Image.open('" + path.string() +
                             "').convert('RGBA'); open('" + raw.string() +
                             "', 'wb').write(im.tobytes())";
  const std::string command = python + " -c \"" + script + "\"";
  for (uint8_t depth : {16, 24, 32}) {
    for (bool rle : {false, true}) {
      SCOPED_TRACE(std::to_string(depth) + (rle ? " rle" : " plain"));
      // Both decoders get the same bytes, so a difference below lies in how they read the file and
      // not in two separate writes.
      const Bytes file = WriteBytes(depth, rle, width, height, data);
      const Bytes ours = ReadBack(file);
      vxtest::WriteFileBytes(path, file);
      ASSERT_EQ(vxtest::RunCommand(command), 0);
      const Bytes theirs = vxtest::ReadFileBytes(raw);
      // Fatal, because the loops index both buffers by the same dimensions.
      ASSERT_EQ(theirs.size(), ours.size());
      for (int32_t y = 0; y < height; ++y) {
        for (int32_t x = 0; x < width; ++x) {
          const uint8_t* o = &ours[(static_cast<size_t>(y) * width + x) * 4];
          // Our buffer is bottom-up and Pillow's rows top-down, so row 0 is compared with Pillow's
          // row 4. Blue and red change places as well, which is why index 2 meets index 0.
          const uint8_t* t = &theirs[(static_cast<size_t>(height - 1 - y) * width + x) * 4];
          // Pillow widens 5-bit channels by scaling; the top five bits agree.
          const int shift = depth == 16 ? 3 : 0;
          EXPECT_EQ(o[2] >> shift, t[0] >> shift);
          EXPECT_EQ(o[1] >> shift, t[1] >> shift);
          EXPECT_EQ(o[0] >> shift, t[2] >> shift);
          if (depth == 32) {
            EXPECT_EQ(o[3], t[3]);
          }
        }
      }
    }
  }
}

TEST_F(TargaWriteFiles, ReplacesALongerFileAndCutsSizesTo16Bits) {
  const auto path = dir_ / "out.tga";
  // The new file has 36 bytes; the size check fails if anything of the 5000 remains.
  vxtest::WriteFileBytes(path, Bytes(5000, 0xEE));
  const Bytes data = TestPicture(3, 2);
  EXPECT_EQ(WriteBytes(24, false, 3, 2, data).size(), 18u + 3 * 2 * 3);

  // 65538 x 1 keeps width 2: the file holds the first two pixels, nothing past them is read.
  const Bytes wide = TestPicture(65538, 1);
  // Width has 16 bits in the header, and 65538 is 0x10002, which leaves 2. The pixel data must
  // follow the cut width, or the file would not match its own header.
  const Bytes file = WriteBytes(32, false, 65538, 1, wide);
  ASSERT_EQ(file.size(), 18u + 2 * 4);
  EXPECT_EQ(file[12], 2);
  EXPECT_EQ(file[13], 0);
  EXPECT_TRUE(vxtest::SameBytes(Bytes(file.begin() + 18, file.end()),
                                Bytes(wide.begin(), wide.begin() + 8)));
}

TEST_F(TargaWriteFiles, FailuresThrowAndCloseTheFile) {
  const Bytes data = TestPicture(64, 64);
  // All sizes share one buffer of 64 x 64 pixels; a smaller side simply uses its beginning.
  const auto write = [&](const std::u16string& name, int32_t side, uint8_t depth, bool rle) {
    return vxtest::Thrown<Errors>(
        [&] { vx::WriteTargaFile(name.c_str(), side, side, data.data(), depth, rle); });
  };
  EXPECT_EQ(write(vxtest::Wide(dir_ / "no" / "such" / "dir.tga"), 4, 24, false), ERR_OPEN);
  // Placed after the ERR_OPEN check, so that one runs on systems without the device too.
  if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  // Twelve failing writes follow, and the count at the end must be the same, so the error path has
  // to close its file.
  const size_t before = vxtest::OpenFileCount();
  for (uint8_t depth : {16, 24, 32}) {
    for (bool rle : {false, true}) {
      SCOPED_TRACE(std::to_string(depth) + (rle ? " rle" : " plain"));
      EXPECT_EQ(write(u"/dev/full", 64, depth, rle), ERR_WRITE);
      EXPECT_EQ(write(u"/dev/full", 1, depth, rle), ERR_WRITE);  // fails only when flushed
    }
  }
  EXPECT_EQ(vxtest::OpenFileCount(), before);
}

}  // namespace
