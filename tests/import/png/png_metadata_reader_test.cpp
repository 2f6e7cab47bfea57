// The bound on libpng's allocations while it reads chunks: a file's chunks can make it allocate
// no more than the file can fill, whatever length they claim, all of them together no more than
// a budget, and the rows are not bound. The chunks after the image data are found without
// reading it.
#include "import/png/png_metadata_reader.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "core/formats/png_format.h"
#include "core/metadata/exif_block.h"
#include "tests/support/test_support.h"

namespace {

TEST(PngChunkBoundCase, AllocationsFollowTheFileSizeWhileChunksAreRead) {
  const struct {
    const char* name;
    uint64_t fileSize;
    png_alloc_size_t limit;
  } rows[] = {
      {"a tiny file has the floor", 40, 64 << 10},
      {"a deflate stream expands a thousandfold", 1000, 1032000},
      {"a large file has the cap", uint64_t{1} << 40, 32 << 20},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    vx::PngChunkBound bound;
    png_structp png =
        vx::CreateBoundedPngReadStruct(&bound, vx::PngErrorHandler, vx::PngWarningHandler);
    ASSERT_NE(png, nullptr);
    vx::PreparePngMetadataReading(png, &bound, r.fileSize);
    EXPECT_EQ(bound.limit, r.limit);
    EXPECT_EQ(png_get_chunk_malloc_max(png), r.limit);
    bound.active = true;
    png_voidp within = png_malloc_warn(png, r.limit);
    EXPECT_NE(within, nullptr);
    EXPECT_EQ(png_malloc_warn(png, r.limit + 1), nullptr);
    bound.active = false;  // as for the row buffers
    png_voidp rows = png_malloc_warn(png, r.limit + 1);
    EXPECT_NE(rows, nullptr);
    png_free(png, within);
    png_free(png, rows);
    png_destroy_read_struct(&png, nullptr, nullptr);
  }
}

TEST(PngChunkBoundCase, AllocationsTogetherStayWithinTheBudget) {
  vx::PngChunkBound bound;
  png_structp png =
      vx::CreateBoundedPngReadStruct(&bound, vx::PngErrorHandler, vx::PngWarningHandler);
  ASSERT_NE(png, nullptr);
  vx::PreparePngMetadataReading(png, &bound, uint64_t{1} << 40);
  bound.active = true;
  // Each within the chunk limit, but the third one past what two of them leave.
  png_voidp a = png_malloc_warn(png, bound.limit);
  png_voidp b = png_malloc_warn(png, bound.limit);
  EXPECT_NE(a, nullptr);
  EXPECT_NE(b, nullptr);
  EXPECT_EQ(png_malloc_warn(png, 1), nullptr);
  bound.active = false;
  png_free(png, a);
  png_free(png, b);
  png_destroy_read_struct(&png, nullptr, nullptr);
}

// Pillow writes the picture and ImageMagick's layout is made from it: the EXIF block (and a
// comment) after the image data, whose deflate stream is then spoilt. The walk finds both; had
// it inflated the image data it would have met the damage.
constexpr const char* kAfterImage = R"(
import struct, sys, zlib
from PIL import Image
Image.new('RGB', (64, 64), (9, 99, 199)).save(sys.argv[1] + '/a.png')
d = open(sys.argv[1] + '/a.png', 'rb').read()
e = Image.Exif(); e[0x0112] = 8; e[0x010f] = 'Walker'
chunk = lambda t, b: struct.pack('>I', len(b)) + t + b + struct.pack('>I', zlib.crc32(t + b))
at = d.index(b'IEND') - 4
tail = chunk(b'eXIf', e.tobytes()[6:]) + chunk(b'tEXt', b'Comment\0after the image')
i = d.index(b'IDAT') + 4
spoilt = d[:i + 2] + bytes(x ^ 0x5A for x in d[i + 2:at - 4]) + d[at - 4:at]
open(sys.argv[1] + '/b.png', 'wb').write(spoilt + tail + d[at:])
)";

TEST(PngTrailingMetadataCase, ChunksAfterTheImageDataAreFoundWithoutReadingIt) {
  const std::string python = vxtest::PillowPython();
  if (python.empty()) GTEST_SKIP() << "no Pillow";
  vxtest::TempDir dir;
  vxtest::WriteFileBytes(
      dir / "make.py",
      std::vector<uint8_t>(kAfterImage, kAfterImage + std::char_traits<char>::length(kAfterImage)));
  ASSERT_EQ(
      vxtest::RunCommand(python + " " + (dir / "make.py").string() + " " + dir.path().string()), 0);
  const std::string file = (dir / "b.png").string();
  const int fd = ::open(file.c_str(), O_RDONLY);
  ASSERT_GE(fd, 0);
  const auto size = static_cast<uint64_t>(::lseek(fd, 0, SEEK_END));
  vx::ImageMetadata m;
  m.text.push_back({"Title", "before the image"});
  vx::ReadPngTrailingMetadata(fd, size, m);
  ::close(fd);
  EXPECT_EQ(vx::ExifOrientation(m.exif), 8);
  ASSERT_EQ(m.text.size(), 2u);
  EXPECT_EQ(m.text[1], (vx::TextEntry{"Comment", "after the image"}));
  // A block found before the image data stays; the one after it does not replace it.
  vx::ImageMetadata first;
  first.exif = {'M', 'M', 0, 42, 0, 0, 0, 8, 0, 1, 0x01, 0x12, 0, 3, 0, 0, 0, 1, 0, 3, 0, 0};
  const int again = ::open(file.c_str(), O_RDONLY);
  vx::ReadPngTrailingMetadata(again, size, first);
  ::close(again);
  EXPECT_EQ(vx::ExifOrientation(first.exif), 3);
}

}  // namespace
