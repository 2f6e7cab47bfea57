// The EXIF block: orientation read from blocks that libexif and Pillow wrote, damaged blocks
// read as absent, and the orientation rewritten with the other tags kept.
#include "core/metadata/exif_block.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/core/metadata/exif_maker.h"
#include "tests/support/test_support.h"

namespace {

using vx::Bytes;
using vxtest::MakeExif;

// The rows cover both byte orders. A stored value outside 1 to 8 (here 0 and 9) and a missing tag
// must both read as orientation 1.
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
    // MakeExif gives an empty vector when libexif saves nothing usable, so such a row stops here
    // instead of misleading the checks below.
    ASSERT_FALSE(block.empty());
    // Readability is about the block's structure: a block with a bad or absent orientation still
    // counts as readable.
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
    // Tag 0x0112 is the orientation and 0x010F the make. The slice [6:] drops the six-byte Exif
    // signature that tobytes puts in front, so the file starts at the byte-order mark, as
    // MakeExif's blocks do.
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
  // Patches a copy, so good stays intact for the other rows. The offset plus the number of bytes
  // must stay within the block.
  auto edited = [&](size_t at, std::vector<uint8_t> bytes) {
    Bytes b = good;
    for (size_t i = 0; i < bytes.size(); ++i) b[at + i] = bytes[i];
    return b;
  };
  Bytes truncated = good;
  // Twelve bytes hold the 8-byte header, the 2-byte entry count and just 2 bytes of the first
  // 12-byte entry.
  truncated.resize(12);
  // The patched numbers are little-endian: F0 FF 00 00 at offset 4 puts the first directory at
  // 65520, and FF 00 at offset 8 claims 255 entries, 3060 bytes of table.
  const struct {
    const char* name;
    Bytes block;
  } rows[] = {
      {"empty", {}},
      {"first directory beyond the block", edited(4, {0xF0, 0xFF, 0, 0})},
      {"first directory at the last byte",
       edited(4, {static_cast<uint8_t>(good.size() - 1), 0, 0, 0})},
      {"entry table past the end", edited(8, {0xFF, 0x00})},
      {"no byte-order mark", edited(0, {'X', 'X'})},
      {"cut inside the entries", truncated},
      {"text", Bytes{'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l', 'd'}},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    EXPECT_FALSE(vx::ExifBlockReadable(r.block));
    EXPECT_EQ(vx::ExifOrientation(r.block), 1);
    // A block that cannot be read must come back byte for byte, not be replaced by a new one.
    EXPECT_EQ(vx::ExifWithOrientation(r.block, 1), r.block);
  }
}

TEST(ExifBlockCase, OrientationRewrittenOtherTagsKept) {
  const struct {
    const char* name;
    ExifByteOrder order;
    std::optional<uint16_t> stored;
    int32_t written;
  } rows[] = {
      {"6 to 1", EXIF_BYTE_ORDER_INTEL, 6, 1},
      {"8 to 1 big-endian", EXIF_BYTE_ORDER_MOTOROLA, 8, 1},
      {"1 to 3", EXIF_BYTE_ORDER_INTEL, 1, 3},
      {"added", EXIF_BYTE_ORDER_MOTOROLA, std::nullopt, 7},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    const Bytes block = MakeExif(r.order, r.stored, "Camera");
    const Bytes rewritten = vx::ExifWithOrientation(block, r.written);
    EXPECT_EQ(vx::ExifOrientation(rewritten), r.written);
    // The make is read back by libexif, not by the code under test, so a rewrite that damaged the
    // neighbouring entry or its text would show here.
    EXPECT_EQ(vxtest::ExifMake(rewritten), "Camera");
    EXPECT_EQ(rewritten[0], block[0]) << "byte order kept";
  }
  const Bytes none = MakeExif(EXIF_BYTE_ORDER_INTEL, std::nullopt, "Camera");
  EXPECT_EQ(vx::ExifWithOrientation(none, 1), none) << "nothing to add for orientation 1";
}

}  // namespace
