// The dithered 5-5-5 reduction, the 5-bit expansion and the phase's walk through the table.
#include "core/pixel.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/clock.h"

namespace {

TEST(DitherTest, ReducesChannelsWithSaturation) {
  struct Row {
    const char* name;
    int32_t phase;  // table entry used
    uint8_t channel;
    uint16_t expected5;
  };
  // Entry 0 is 7, entry 3 is 0, entry 1 is 1, entry 4 is 5.
  const Row rows[] = {
      {"250 + 7 saturates", 0, 250, 31}, {"250 + 5 is 255 >> 3", 4, 250, 31},
      {"247 + 0", 3, 247, 30},           {"247 + 1", 1, 247, 31},
      {"0 + 7 stays 0", 0, 0, 0},        {"8 + 0", 3, 8, 1},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    vx::DitherPhase phase(row.phase);
    const uint16_t w = phase.Reduce(row.channel, row.channel, row.channel);
    EXPECT_EQ(w, (row.expected5 << 10) | (row.expected5 << 5) | row.expected5);
  }
}

TEST(DitherTest, WhiteAndBlackAreFixedForEveryPhase) {
  for (int32_t p = 0; p < 64; ++p) {
    SCOPED_TRACE(p);
    vx::DitherPhase phase(p);
    EXPECT_EQ(phase.Reduce(255, 255, 255), 0x7FFF);
    EXPECT_EQ(phase.Reduce(0, 0, 0), 0x0000);
  }
}

TEST(DitherTest, ChannelsLandInTheirFields) {
  vx::DitherPhase phase(3);  // d = 0
  EXPECT_EQ(phase.Reduce(8, 16, 24), (3 << 10) | (2 << 5) | 1);
}

// A channel of 4 becomes 1 exactly where the table entry is 4 or more, so the reduced words
// show which entry served each pixel.
std::vector<int32_t> EntriesUsed(vx::DitherPhase& phase, int32_t count) {
  std::vector<uint8_t> pixels(static_cast<size_t>(count) * 4, 4);
  std::vector<uint8_t> out(static_cast<size_t>(count) * 2);
  phase.ReduceRow(pixels.data(), count, out.data());
  std::vector<int32_t> bits;
  bits.reserve(static_cast<size_t>(count));
  for (int32_t i = 0; i < count; ++i) bits.push_back(out[2 * i] & 1);
  return bits;
}

std::vector<int32_t> ExpectedBits(int32_t start, int32_t count) {
  std::vector<int32_t> bits;
  bits.reserve(static_cast<size_t>(count));
  for (int32_t i = 0; i < count; ++i)
    bits.push_back(vx::DitherTable[(start + i) % 64] >= 4 ? 1 : 0);
  return bits;
}

// The row reduction takes eight pixels a step in 64-pixel slices; it must give what Reduce
// gives one pixel at a time for every channel value, at every phase, for rows that end inside
// a step and rows that cross slices.
TEST(DitherTest, RowReductionIsPixelByPixelReduction) {
  std::vector<uint8_t> pixels;
  for (int i = 0; i < 300; ++i) {
    pixels.insert(pixels.end(), {static_cast<uint8_t>(i), static_cast<uint8_t>(i * 7 + 3),
                                 static_cast<uint8_t>(255 - i), static_cast<uint8_t>(i * 13)});
  }
  for (int32_t start = 0; start < 64; ++start) {
    for (int32_t count : {1, 7, 8, 9, 63, 64, 65, 150, 300}) {
      SCOPED_TRACE(testing::Message() << "phase " << start << ", " << count << " pixels");
      vx::DitherPhase row(start);
      std::vector<uint8_t> out(static_cast<size_t>(count) * 2);
      row.ReduceRow(pixels.data(), count, out.data());
      vx::DitherPhase one(start);
      std::vector<uint8_t> expected;
      for (int32_t i = 0; i < count; ++i) {
        const uint8_t* p = &pixels[static_cast<size_t>(i) * 4];
        const uint16_t w = one.Reduce(p[0], p[1], p[2]);
        expected.insert(expected.end(), {static_cast<uint8_t>(w), static_cast<uint8_t>(w >> 8)});
      }
      ASSERT_EQ(out, expected);
      EXPECT_EQ(row.value(), one.value());
    }
  }
}

TEST(PixelTest, PackedRowsKeepBlueGreenRedAndDropAlpha) {
  for (int32_t count : {1, 3, 4, 5, 17}) {
    SCOPED_TRACE(count);
    std::vector<uint8_t> pixels(static_cast<size_t>(count) * 4);
    for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<uint8_t>(i + 1);
    std::vector<uint8_t> out(static_cast<size_t>(count) * 3 + 4, 0xEE);
    vx::PackBgrRow(pixels.data(), count, out.data());
    std::vector<uint8_t> expected;
    for (int32_t i = 0; i < count; ++i) {
      expected.insert(expected.end(), pixels.begin() + 4 * i, pixels.begin() + 4 * i + 3);
    }
    EXPECT_EQ(std::vector<uint8_t>(out.begin(), out.begin() + 3 * count), expected);
  }
}

uint32_t FakeClock() { return 123; }  // 123 % 8 = 3

TEST(DitherTest, PhaseCarriesAcrossRowsFromTheClockSeed) {
  vx::SetMillisecondsSourceForTesting(&FakeClock);
  vx::DitherPhase phase = vx::DitherPhase::FromMilliseconds(vx::CurrentMilliseconds());
  vx::SetMillisecondsSourceForTesting(nullptr);
  EXPECT_EQ(phase.value(), 3);
  EXPECT_EQ(EntriesUsed(phase, 70), ExpectedBits(3, 70));
  EXPECT_EQ(phase.value(), (3 + 70) % 64);
  EXPECT_EQ(EntriesUsed(phase, 5), ExpectedBits(73, 5));

  vx::DitherPhase fromZero(0);
  EntriesUsed(fromZero, 70);  // entries 0..63, then 0..5
  EXPECT_EQ(fromZero.value(), 6);
}

TEST(DitherTest, SeedIsMillisecondsModuloEight) {
  EXPECT_EQ(vx::DitherPhase::FromMilliseconds(999).value(), 7);
  EXPECT_EQ(vx::DitherPhase::FromMilliseconds(8).value(), 0);
}

TEST(ExpandTest, FiveBitsShiftUp) {
  EXPECT_EQ(vx::Expand5(31), 248);
  EXPECT_EQ(vx::Expand5(1), 8);
  EXPECT_EQ(vx::Expand5(0), 0);
  EXPECT_EQ(vx::Expand5(0x8000 >> 10), 0);  // bit 15 of a word never reaches a channel
}

}  // namespace
