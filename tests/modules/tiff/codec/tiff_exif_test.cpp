// The EXIF block built from a BigTIFF page, whose directories hold 8-byte counts and offsets
// and may hold 8-byte integers, which a classic block cannot: the block is classic TIFF all
// the same, libexif reads it, and exiftool finds the page's values in it. The page is built
// here byte by byte.
#include "tiff/codec/tiff_exif.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/metadata/exif_block.h"
#include "tests/modules/tiff/support/tiff_files.h"

namespace {

using vxtest::Bytes;

void Put(Bytes& b, size_t at, uint64_t v, int size) {
  for (int i = 0; i < size; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

struct BigEntry {
  uint16_t tag, type;
  uint64_t count, value;  // the value inline, or the offset of it
};

// A BigTIFF directory at offset at of b, little-endian, with no next directory.
void PutDirectory(Bytes& b, size_t at, const std::vector<BigEntry>& entries) {
  b.resize(std::max(b.size(), at + 8 + 20 * entries.size() + 8));
  Put(b, at, entries.size(), 8);
  for (size_t i = 0; i < entries.size(); ++i) {
    const size_t e = at + 8 + 20 * i;
    Put(b, e, entries[i].tag, 2);
    Put(b, e + 2, entries[i].type, 2);
    Put(b, e + 4, entries[i].count, 8);
    Put(b, e + 12, entries[i].value, 8);
  }
}

TEST(TiffExif, ABigTiffPageGivesAClassicBlockWithItsValues) {
  Bytes file(16, 0);
  file[0] = file[1] = 'I';
  Put(file, 2, 43, 2);
  Put(file, 4, 8, 2);
  Put(file, 8, 16, 8);  // the first directory
  const uint64_t exifAt = 200, makeAt = 320;
  PutDirectory(file, 16,
               {{271, 2, 9, makeAt},       // Make, ASCII out of line
                {274, 3, 1, 8},            // Orientation 8
                {34665, 18, 1, exifAt}});  // the EXIF directory, as IFD8
  PutDirectory(file, exifAt,
               {{33434, 5, 1, 1 | (uint64_t{250} << 32)},  // ExposureTime 1/250, inline in BigTIFF
                {42016, 16, 1, 0x1122334455667788ull},     // an 8-byte integer: left out
                {37510, 7, 8, 0x6F6C6C6548494341ull}});    // UserComment "ASCIIHello"-ish bytes
  file.resize(400, 0);
  const std::string make = "BigMaker";
  std::copy(make.begin(), make.end(), file.begin() + makeAt);

  vx::MemorySource source(file.data(), file.size());
  vx::DirectoryFormat format;
  uint64_t first = 0;
  ASSERT_TRUE(vx::ReadTiffHeader(source, format, first));
  EXPECT_TRUE(format.big);
  vx::Directory page;
  ASSERT_TRUE(vx::ReadDirectory(source, first, format, vx::DirectoryLimits{}, page));
  const Bytes block = vx::ExifBlockOfPage(source, format, page);
  ASSERT_GE(block.size(), 8u);
  EXPECT_EQ(block[2], 42);  // classic
  EXPECT_TRUE(vx::ExifBlockReadable(block));
  EXPECT_EQ(vx::ExifOrientation(block), 8);
  if (!vxtest::HaveTool("exiftool", "libimage-exiftool-perl")) return;
  vxtest::TempDir dir;
  vxtest::WriteFileBytes(dir / "big.exif", block);
  EXPECT_EQ(vxtest::Printed("exiftool -s -n -Make -Orientation -ExposureTime -ImageUniqueID '" +
                            (dir / "big.exif").string() + "'"),
            "Make                            : BigMaker\n"
            "Orientation                     : 8\n"
            "ExposureTime                    : 0.004");
  // The 8-byte integer was left out: exiftool finds no entry of a format classic TIFF lacks.
  const std::string checked =
      vxtest::Printed("exiftool -a -warning -validate '" + (dir / "big.exif").string() + "'");
  EXPECT_EQ(checked.find("Bad format"), std::string::npos) << checked;
  EXPECT_NE(checked.find("Validate"), std::string::npos) << checked;
}

}  // namespace
