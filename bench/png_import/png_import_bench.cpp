// PNG import next to libpng's row interface with the same transformations (the floor) and
// stb_image, all reading the same 4096 x 4096 files from a memory-backed folder.
#include <benchmark/benchmark.h>
#include <png.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/support/bench_support.h"
#include "comrt/bstr.h"
#include "comrt/com_ptr.h"
#include "import/png/png_image_import.h"
#include "platform/wide_name.h"

#ifdef VX_HAVE_STB
#include "bench/support/stb_load_timing.h"
#endif

namespace {

namespace fs = std::filesystem;
// With 4 bytes a pixel the image buffer takes 4096 * 4096 * 4 = 67,108,864 bytes, which fits the
// LONG that Import takes as its size.
constexpr uint32_t kSide = 4096;

// name is both the file's stem and the end of the benchmark names, so it must be unique: FilePath
// reuses a file already there under that name.
struct BenchFile {
  const char* name;
  int colorType;
  int interlace;
};
// The Adam7 entry holds the same pixels as rgb8, so the gap between the two is the cost of
// interlacing.
const BenchFile kFiles[] = {
    {"rgb8", PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE},
    {"rgba8", PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE},
    {"rgb8_adam7", PNG_COLOR_TYPE_RGB, PNG_INTERLACE_ADAM7},
};

fs::path Folder() {
  static const fs::path dir = vxbench::MakeScratchFolder("png_import");
  return dir;
}

// A photo-like picture: smooth gradients with a little noise, so deflate works as on photos.
std::vector<uint8_t> PhotoRow(uint32_t y, int channels, uint32_t& seed) {
  std::vector<uint8_t> row(static_cast<size_t>(kSide) * channels);
  for (uint32_t x = 0; x < kSide; ++x) {
    // PhotoPixel writes four bytes whatever the file holds, so p has room for alpha even when only
    // the first three are copied.
    uint8_t p[4];
    vxbench::PhotoPixel(x, y, seed, p);
    std::copy(p, p + channels, &row[static_cast<size_t>(x) * channels]);
  }
  return row;
}

// libpng reports errors by longjmp back to the setjmp here, which turns them into false. The
// caller owns png, info and file and releases them either way.
bool WriteGuarded(png_structp png, png_infop info, FILE* file, const BenchFile* f) {
  if (setjmp(png_jmpbuf(png)) != 0) return false;
  png_init_io(png, file);
  png_set_IHDR(png, info, kSide, kSide, 8, f->colorType, f->interlace, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  const int channels = f->colorType == PNG_COLOR_TYPE_RGBA ? 4 : 3;
  // Seven passes for Adam7, one otherwise.
  const int passes = png_set_interlace_handling(png);
  for (int p = 0; p < passes; ++p) {
    // libpng wants every row again in each pass and picks that pass's pixels itself. Restarting
    // the seed makes the rows identical each time; otherwise the passes would mix different noise.
    uint32_t seed = 1;
    for (uint32_t y = 0; y < kSide; ++y) png_write_row(png, PhotoRow(y, channels, seed).data());
  }
  png_write_end(png, info);
  return true;
}

// Writes the file on first request and reuses it afterwards. The benchmarks call this before their
// loops, so the encoding is not timed.
fs::path FilePath(const BenchFile& f) {
  fs::path path = Folder() / (std::string(f.name) + ".png");
  if (fs::exists(path)) return path;
  FILE* file = std::fopen(path.c_str(), "wb");
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  const bool ok = WriteGuarded(png, info, file, &f);
  png_destroy_write_struct(&png, &info);
  std::fclose(file);
  // A partial file left behind would pass the exists check above on the next call.
  if (!ok) fs::remove(path);
  return path;
}

void SetRate(benchmark::State& state) {
  vxbench::SetMegapixelRate(state, static_cast<double>(kSide) * kSide);
}

// The creator and the buffer are made once; each iteration creates a new importer and decodes over
// the same memory.
void BM_VxImport(benchmark::State& state, const BenchFile& f) {
  const fs::path path = FilePath(f);
  std::vector<BYTE> buffer(static_cast<size_t>(kSide) * kSide * 4);
  comrt::ComPtr<IUnknown> holder;
  vx::PngImageImportCreator* creator = nullptr;
  if (vx::CreateComObject<vx::PngImageImportCreator, vx::CountModel::Atomic>(holder, &creator) !=
      S_OK) {
    state.SkipWithError("no creator");
    return;
  }
  comrt::Bstr name(vx::Utf8ToWide(path.string()));
  for (auto _ : state) {
    IZUZavezImport* raw = nullptr;
    if (creator->Create(name.Get(), &raw) != S_OK) {
      state.SkipWithError("Create failed");
      return;
    }
    // Takes over the reference Create handed out, so the importer is released at the end of each
    // iteration.
    auto image = comrt::ComPtr<IZUZavezImport>::Attach(raw);
    if (image->Import(buffer.data(), static_cast<LONG>(buffer.size())) != S_OK) {
      state.SkipWithError("Import failed");
      return;
    }
    benchmark::DoNotOptimize(buffer.data());
  }
  SetRate(state);
}

// libpng's row interface with the importer's transformations, rows placed bottom-up.
bool LibpngRowsGuarded(png_structp png, png_infop info, FILE* file, uint8_t* out) {
  if (setjmp(png_jmpbuf(png)) != 0) return false;
  png_init_io(png, file);
  png_read_info(png, info);
  const int colorType = png_get_color_type(png, info);
  png_set_bgr(png);
  // Files without alpha get an opaque fourth byte, so either colour type yields 4 bytes a pixel,
  // the layout the caller's buffer is sized for.
  if ((colorType & PNG_COLOR_MASK_ALPHA) == 0) png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
  const int passes = png_set_interlace_handling(png);
  // Has to come after the transformations are set and before the row size is read: only then does
  // png_get_rowbytes give the converted size, 4096 * 4 = 16384.
  png_read_update_info(png, info);
  const uint32_t h = png_get_image_height(png, info);
  const size_t rowBytes = png_get_rowbytes(png, info);
  for (int p = 0; p < passes; ++p) {
    // File row 0 lands at offset 4095 * 16384 and the last row at 0. Later passes must get the
    // same row memory, since libpng fills in only that pass's pixels and leaves the earlier ones.
    for (uint32_t i = 0; i < h; ++i) png_read_row(png, out + (h - 1 - i) * rowBytes, nullptr);
  }
  png_read_end(png, nullptr);
  return true;
}

void BM_LibpngRows(benchmark::State& state, const BenchFile& f) {
  const fs::path path = FilePath(f);
  std::vector<uint8_t> buffer(static_cast<size_t>(kSide) * kSide * 4);
  for (auto _ : state) {
    FILE* file = std::fopen(path.c_str(), "rb");
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    const bool ok = LibpngRowsGuarded(png, info, file, buffer.data());
    // Released before ok is tested, so a failed read frees its structures and file too.
    png_destroy_read_struct(&png, &info, nullptr);
    std::fclose(file);
    if (!ok) {
      state.SkipWithError("libpng failed");
      return;
    }
    benchmark::DoNotOptimize(buffer.data());
  }
  SetRate(state);
}

#ifdef VX_HAVE_STB
void BM_StbImage(benchmark::State& state, const BenchFile& f) {
  vxbench::TimeStbLoad(state, FilePath(f).string(), kSide);
}
#endif

// Only registers; a file is written when a benchmark that needs it first runs, so filtered-out
// cases cost nothing.
void RegisterAll() {
  for (const BenchFile& f : kFiles) {
    const std::string n = f.name;
    benchmark::RegisterBenchmark(("vx_import/" + n).c_str(), BM_VxImport, f)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    benchmark::RegisterBenchmark(("libpng_rows/" + n).c_str(), BM_LibpngRows, f)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
#ifdef VX_HAVE_STB
    benchmark::RegisterBenchmark(("stb_image/" + n).c_str(), BM_StbImage, f)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
#endif
  }
}

}  // namespace

int main(int argc, char** argv) {
  RegisterAll();
  return vxbench::RunAndRemove(argc, argv, Folder());
}
