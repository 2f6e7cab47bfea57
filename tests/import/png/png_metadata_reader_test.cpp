// The bound on libpng's allocations while it reads chunks: a file's chunks can make it allocate
// no more than the file can fill, whatever length they claim, and the rows are not bound.
#include "import/png/png_metadata_reader.h"

#include <gtest/gtest.h>

#include "core/formats/png_format.h"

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

}  // namespace
