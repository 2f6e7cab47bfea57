// The EXIF block: orientation and resolution read from blocks that libexif and Pillow wrote,
// damaged blocks read as absent while a damaged part costs itself alone, and the orientation
// rewritten in place with every other byte kept.
#include "core/metadata/exif_block.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "tests/core/metadata/exif_maker.h"
#include "tests/support/test_support.h"

namespace {

using vx::Bytes;
using vxtest::MakeExif;

// Values 1 to 8 come back as stored, whichever the byte order. A 0, a 9 or a missing tag reads as
// 1, yet the block still counts as readable.
TEST(ExifBlockCase, OrientationOfWrittenBlocks) {
  const struct {
    const char* name;
    ExifByteOrder order;
    std::optional<uint16_t> stored;
    int32_t expected;
  } rows[] = {
      {"intel 1", EXIF_BYTE_ORDER_INTEL, 1, 1},
      {"intel 6", EXIF_BYTE_ORDER_INTEL, 6, 6},
      {"intel 8", EXIF_BYTE_ORDER_INTEL, 8, 8},
      {"motorola 3", EXIF_BYTE_ORDER_MOTOROLA, 3, 3},
      {"motorola 5", EXIF_BYTE_ORDER_MOTOROLA, 5, 5},
      {"motorola 7", EXIF_BYTE_ORDER_MOTOROLA, 7, 7},
      {"zero", EXIF_BYTE_ORDER_INTEL, 0, 1},
      {"nine", EXIF_BYTE_ORDER_MOTOROLA, 9, 1},
      {"no tag", EXIF_BYTE_ORDER_INTEL, std::nullopt, 1},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    const Bytes block = MakeExif(r.order, r.stored, "Camera");
    // MakeExif gives an empty vector when libexif saves nothing useful, so stop here instead of
    // blaming the reader.
    ASSERT_FALSE(block.empty());
    EXPECT_TRUE(vx::ExifBlockReadable(block));
    EXPECT_EQ(vx::ExifOrientation(block), r.expected);
  }
}

TEST(ExifBlockCase, OrientationOfPillowBlocks) {
  const std::string python = vxtest::PillowPython();
  if (python.empty()) GTEST_SKIP() << "no Pillow";
  vxtest::TempDir dir;
  for (int n = 1; n <= 8; ++n) {
    SCOPED_TRACE(n);
    const auto path = dir / ("o" + std::to_string(n) + ".exif");
    // Pillow puts the six bytes of "Exif\0\0" in front, and [6:] drops them so that the file
    // starts at the byte-order mark. Tag 0x0112 is the orientation, 0x010F the make.
    ASSERT_EQ(
        vxtest::RunCommand(python + " -c \"from PIL import Image; e = Image.Exif(); e[0x0112] = " +
                           std::to_string(n) + "; e[0x010F] = 'Pillow'; open('" + path.string() +
                           "', 'wb').write(e.tobytes()[6:])\""),
        0);
    const Bytes block = vxtest::ReadFileBytes(path);
    EXPECT_TRUE(vx::ExifBlockReadable(block));
    EXPECT_EQ(vx::ExifOrientation(block), n);
  }
}

// Little-endian block: "II", 42, the first directory's offset, then its entry count.
TEST(ExifBlockCase, DamagedBlocksAreAbsent) {
  const Bytes good = MakeExif(EXIF_BYTE_ORDER_INTEL, 6, "Camera");
  ASSERT_TRUE(vx::ExifBlockReadable(good));
  // Each call edits a fresh copy, so a row carries one kind of damage. Nothing checks the range:
  // at plus the number of bytes must stay within the block.
  auto edited = [&](size_t at, std::vector<uint8_t> bytes) {
    Bytes b = good;
    for (size_t i = 0; i < bytes.size(); ++i) b[at + i] = bytes[i];
    return b;
  };
  Bytes truncated = good;
  // Twelve bytes hold the 8-byte header, the 2-byte entry count and just 2 bytes of the first
  // 12-byte entry.
  truncated.resize(12);
  // A directory at size - 1 has one byte where its 2-byte count should be. That offset is written
  // as a single byte, so the good block must not exceed 256 bytes.
  const struct {
    const char* name;
    Bytes block;
  } rows[] = {
      {"empty", {}},
      {"first directory beyond the block", edited(4, {0xF0, 0xFF, 0, 0})},
      {"first directory at the last byte",
       edited(4, {static_cast<uint8_t>(good.size() - 1), 0, 0, 0})},
      {"no byte-order mark", edited(0, {'X', 'X'})},
      {"cut inside the entries", truncated},
      {"text", Bytes{'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l', 'd'}},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    EXPECT_FALSE(vx::ExifBlockReadable(r.block));
    EXPECT_EQ(vx::ExifOrientation(r.block), 1);
    // An unreadable block, the empty one included, must come back byte for byte.
    EXPECT_EQ(vx::ExifWithOrientation(r.block, 1), r.block);
  }
}

TEST(ExifBlockCase, OrientationRewrittenInPlace) {
  const struct {
    const char* name;
    ExifByteOrder order;
    std::optional<uint16_t> stored;
    int32_t written;
  } rows[] = {
      {"6 to 1", EXIF_BYTE_ORDER_INTEL, 6, 1},
      {"8 to 1 big-endian", EXIF_BYTE_ORDER_MOTOROLA, 8, 1},
      {"1 to 3", EXIF_BYTE_ORDER_INTEL, 1, 3},
      {"5 to 1 big-endian", EXIF_BYTE_ORDER_MOTOROLA, 5, 1},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    const Bytes block = MakeExif(r.order, r.stored, "Camera");
    const Bytes rewritten = vx::ExifWithOrientation(block, r.written);
    EXPECT_EQ(vx::ExifOrientation(rewritten), r.written);
    // Reading the make through libexif checks the result with a second reader, so a directory
    // spoilt by the rewrite would show.
    EXPECT_EQ(vxtest::ExifMake(rewritten), "Camera");
    // The loop below indexes both blocks by the old size, so a different length has to end the
    // test first.
    ASSERT_EQ(rewritten.size(), block.size()) << "never laid out again";
    size_t changed = 0;
    for (size_t i = 0; i < block.size(); ++i) changed += rewritten[i] != block[i];
    // Old and new values are below 256, so the high byte stays 0: 6 to 1 turns 06 00 into 01 00,
    // and big-endian 8 to 1 turns 00 08 into 00 01.
    EXPECT_EQ(changed, 1u) << "the value's low byte, where the two bytes lie";
  }
  // Without an orientation entry the block reads as 1 and stays as it is.
  const Bytes none = MakeExif(EXIF_BYTE_ORDER_INTEL, std::nullopt, "Camera");
  EXPECT_EQ(vx::ExifWithOrientation(none, 1), none);
  // Asking for 6 adds no entry either.
  EXPECT_EQ(vx::ExifWithOrientation(none, 6), none);
}

// A little-endian block of one directory: its entries (tag, type, count, value), the offset of
// the next directory, then extra bytes that values may point into (from offset 8 + 2 + 12n + 4).
Bytes Tiff(const std::vector<std::array<uint32_t, 4>>& entries, uint32_t next,
           const Bytes& extra = {}) {
  // The header's last four bytes are the offset 8, so the directory follows at once.
  Bytes b = {'I', 'I', 42, 0, 8, 0, 0, 0};
  auto put16 = [&](uint32_t v) {
    b.push_back(static_cast<uint8_t>(v));
    b.push_back(static_cast<uint8_t>(v >> 8));
  };
  // Low half first, and put16 writes the low byte first: 50 becomes 32 00 00 00.
  auto put32 = [&](uint32_t v) {
    put16(v & 0xFFFF);
    put16(v >> 16);
  };
  put16(static_cast<uint32_t>(entries.size()));
  for (const auto& e : entries) {
    put16(e[0]);
    put16(e[1]);
    put32(e[2]);
    // The value field is written as 32 bits whatever the type. In little-endian order a SHORT of 6
    // still lands in the field's first two bytes, as 06 00 00 00.
    put32(e[3]);
  }
  put32(next);
  b.insert(b.end(), extra.begin(), extra.end());
  return b;
}

// Two fractions, a/b and c/d, as 16 little-endian bytes; the second starts 8 bytes after the
// first. 300 is stored as 2C 01 00 00.
Bytes Rationals(uint32_t a, uint32_t b, uint32_t c, uint32_t d) {
  Bytes r;
  for (uint32_t v : {a, b, c, d}) {
    for (int i = 0; i < 4; ++i) r.push_back(static_cast<uint8_t>(v >> (8 * i)));
  }
  return r;
}

// What other readers keep: one entry, directory or pointer out of range costs itself, the
// orientation and the rest stay.
TEST(ExifBlockCase, OutOfRangePartsCostThemselvesAlone) {
  const std::array<uint32_t, 4> orientation6 = {0x0112, 3, 1, 6};
  // The GPS pointer is placed before the orientation, so a reader that gave up at the bad pointer
  // would miss the 6. The maker note starts at 30, inside its 38-byte block, but its 50000 bytes
  // run far past the end.
  const struct {
    const char* name;
    Bytes block;
    int32_t orientation;
  } rows[] = {
      {"thumbnail directory beyond the block", Tiff({orientation6}, 0xFFFFFF), 6},
      {"GPS pointer beyond the block", Tiff({{0x8825, 4, 1, 0x7FFFFFF0}, orientation6}, 0), 6},
      {"maker note running past the end", Tiff({orientation6, {0x927C, 7, 50000, 30}}, 0), 6},
      {"entry count beyond the entries",
       [&] {
         Bytes b = Tiff({orientation6}, 0);
         // Byte 8 is the low byte of the entry count: the directory now claims 255 entries in a
         // block of 26 bytes that holds one.
         b[8] = 0xFF;
         return b;
       }(),
       6},
      {"orientation of another type", Tiff({{0x0112, 2, 2, 6}}, 0), 1},
      {"orientation as a LONG", Tiff({{0x0112, 4, 1, 8}}, 0), 8},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    EXPECT_TRUE(vx::ExifBlockReadable(r.block));
    EXPECT_EQ(vx::ExifOrientation(r.block), r.orientation);
    // The rewrite has to reach the entry despite the damage, and in a LONG as well as a SHORT: the
    // stored 8 must then read as 1. The row of type 2 reads as 1 either way.
    const Bytes upright = vx::ExifWithOrientation(r.block, 1);
    EXPECT_EQ(vx::ExifOrientation(upright), 1);
    EXPECT_EQ(upright.size(), r.block.size());
  }
}

TEST(ExifBlockCase, Resolution) {
  // The values lie after the directory: 8 + 2 + 12 * 3 + 4 = 50.
  const Bytes values = Rationals(300, 1, 600, 2);
  // Type 5 is a fraction of 8 bytes, too big for the value field, which holds an offset instead: x
  // at 50, y at 58.
  const std::array<uint32_t, 4> x = {0x011A, 5, 1, 50}, y = {0x011B, 5, 1, 58};
  // Both axes are 300, as 600/2 is 300 too. Per metre that is 300 / 0.0254 = 11811 for inches and
  // 300 * 100 = 30000 for centimetres. The row without a unit carries tag 0x0100 in its place,
  // which keeps three entries and so the offset 50. A bad y alone leaves both axes unset.
  const struct {
    const char* name;
    Bytes block;
    vx::Resolution expected;
  } rows[] = {
      {"inches", Tiff({x, y, {0x0128, 3, 1, 2}}, 0, values), {11811, 11811}},
      {"no unit: inches", Tiff({x, y, {0x0100, 3, 1, 1}}, 0, values), {11811, 11811}},
      {"centimetres", Tiff({x, y, {0x0128, 3, 1, 3}}, 0, values), {30000, 30000}},
      {"unit none", Tiff({x, y, {0x0128, 3, 1, 1}}, 0, values), {}},
      {"value beyond the block", Tiff({x, {0x011B, 5, 1, 9000}, {0x0128, 3, 1, 2}}, 0, values), {}},
      {"zero denominator", Tiff({x, y, {0x0128, 3, 1, 2}}, 0, Rationals(300, 0, 300, 0)), {}},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    EXPECT_EQ(vx::ExifResolution(r.block), r.expected);
  }
}

}  // namespace
