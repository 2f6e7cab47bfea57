// PNG export of a 4096 x 4096 buffer (photo-like and flat) to a memory-backed folder, next to
// libpng's row interface writing the same rows with the same level and default filters (the
// floor) and stb_image_write.
#include <benchmark/benchmark.h>
#include <png.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/support/bench_support.h"
#include "comrt/bstr.h"
#include "comrt/com_ptr.h"
#include "export/png/png_export.h"
#include "platform/wide_name.h"

#ifdef VX_HAVE_STB
#include <stb_image_write.h>
#endif

namespace {

namespace fs = std::filesystem;
// Times writing one 4096 x 4096 picture as PNG through the exporter, libpng's row calls and, where
// built in, stb_image_write, for two pictures, two compression levels and with or without Adam7.
// main registers the combinations; the benchmark library then calls the BM_ functions with a Case,
// which choose their picture through PictureOf and their target through OutPath. The pictures and
// the scratch folder are function-local statics, made on first use and shared by the benchmarks,
// so the pixels must stay unchanged while they run. RunAndRemove deletes the folder after the last
// benchmark.
constexpr LONG kSide = 4096;
constexpr size_t kRowBytes = static_cast<size_t>(kSide) * 4;

fs::path Folder() {
  static const fs::path dir = vxbench::MakeScratchFolder("png_export");
  return dir;
}

// Smooth gradients with a little noise, alpha opaque.
const std::vector<uint8_t>& Photo() {
  static const std::vector<uint8_t> b = [] {
    std::vector<uint8_t> v(kRowBytes * kSide);
    uint32_t seed = 1;
    for (LONG y = 0; y < kSide; ++y) {
      for (LONG x = 0; x < kSide; ++x) {
        uint8_t* p = &v[static_cast<size_t>(y) * kRowBytes + static_cast<size_t>(x) * 4];
        vxbench::PhotoPixel(static_cast<uint32_t>(x), static_cast<uint32_t>(y), seed, p);
        // PhotoPixel has just stored an alpha that falls with y, 255 - (y >> 4); overwriting it is
        // what makes this picture opaque.
        p[3] = 255;
      }
    }
    return v;
  }();
  return b;
}

// A few large flat areas, as in drawings and screenshots.
const std::vector<uint8_t>& Flat() {
  static const std::vector<uint8_t> b = [] {
    std::vector<uint8_t> v(kRowBytes * kSide);
    for (LONG y = 0; y < kSide; ++y) {
      for (LONG x = 0; x < kSide; ++x) {
        uint8_t* p = &v[static_cast<size_t>(y) * kRowBytes + static_cast<size_t>(x) * 4];
        // Squares of 1024 pixels form a 4 x 4 grid with blocks 0 to 15, so block * 16 ends at 240
        // and 255 - block * 8 at 135, both within a byte. Pixel x = 1500, y = 2100 lies in block 1
        // + 4 * 2 = 9 and gets the bytes 144, 183, 0.
        const int block = (x / 1024) + 4 * (y / 1024);
        p[0] = static_cast<uint8_t>(block * 16);
        p[1] = static_cast<uint8_t>(255 - block * 8);
        p[2] = static_cast<uint8_t>(block % 3 * 100);
        p[3] = 255;
      }
    }
    return v;
  }();
  return b;
}

struct Case {
  const char* picture;
  int level;
  bool interlaced;
};

const std::vector<uint8_t>& PictureOf(const Case& c) {
  // Compares the text, not the pointer; a name other than "photo" selects the flat picture.
  return std::string(c.picture) == "photo" ? Photo() : Flat();
}

std::string OutPath(const char* who) { return (Folder() / (std::string(who) + ".png")).string(); }

void SetRate(benchmark::State& state) {
  vxbench::SetMegapixelRate(state, static_cast<double>(kSide) * kSide);
}

void BM_VxExport(benchmark::State& state, Case c) {
  // Fetched ahead of the timed loop, so that filling 64 MiB of pixels on first use is not
  // measured.
  const std::vector<uint8_t>& picture = PictureOf(c);
  comrt::ComPtr<IUnknown> holder;
  vx::PngExport* exporter = nullptr;
  if (vx::CreateComObject<vx::PngExport, vx::CountModel::Plain>(holder, &exporter) != S_OK) {
    state.SkipWithError("no exporter");
    return;
  }
  exporter->put_CompressionLevel(c.level);
  exporter->put_Interlaced(c.interlaced ? 1 : 0);
  comrt::Bstr name(vx::Utf8ToWide(OutPath("vx")));
  for (auto _ : state) {
    if (exporter->Export(name.Get(), kSide, kSide, const_cast<BYTE*>(picture.data())) != S_OK) {
      state.SkipWithError("Export failed");
      return;
    }
  }
  SetRate(state);
}

// The same calls the exporter makes: header, level, BGR order, every row once per pass.
bool LibpngRowsGuarded(png_structp png, png_infop info, FILE* file, const uint8_t* data,
                       const Case* c) {
  // libpng reports an error by a longjmp to this point, where setjmp then returns nonzero and the
  // function gives false. png, info and file belong to the caller, which releases them on either
  // outcome.
  if (setjmp(png_jmpbuf(png)) != 0) return false;
  png_init_io(png, file);
  png_set_IHDR(png, info, kSide, kSide, 8, PNG_COLOR_TYPE_RGB_ALPHA,
               c->interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_set_compression_level(png, c->level);
  png_write_info(png, info);
  png_set_bgr(png);
  // The call returns 7 for Adam7. libpng then expects the full set of rows in each pass and picks
  // out the pixels that belong to it, which makes 7 * 4096 = 28672 row calls.
  const int passes = c->interlaced ? png_set_interlace_handling(png) : 1;
  for (int p = 0; p < passes; ++p) {
    // PNG stores the top row first while the buffer is taken as bottom-up, so the rows go out from
    // the last to the first.
    for (LONG r = kSide - 1; r >= 0; --r)
      png_write_row(png, data + static_cast<size_t>(r) * kRowBytes);
  }
  png_write_end(png, info);
  return true;
}

void BM_LibpngRows(benchmark::State& state, Case c) {
  const std::vector<uint8_t>& picture = PictureOf(c);
  const std::string path = OutPath("libpng");
  for (auto _ : state) {
    FILE* file = std::fopen(path.c_str(), "wb");
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    const bool ok = LibpngRowsGuarded(png, info, file, picture.data(), &c);
    png_destroy_write_struct(&png, &info);
    // fclose flushes what stdio still holds, so a write error may show up only here; that is why
    // its result counts.
    const bool closed = std::fclose(file) == 0;
    if (!ok || !closed) {
      state.SkipWithError("libpng failed");
      return;
    }
  }
  SetRate(state);
}

#ifdef VX_HAVE_STB
// stb takes top-down R, G, B, A rows and writes no interlaced files; it gets the buffer as it
// is, which is the same amount of work in another byte order.
void BM_StbImageWrite(benchmark::State& state, Case c) {
  const std::vector<uint8_t>& picture = PictureOf(c);
  const std::string path = OutPath("stb");
  // A global of the library that keeps its value between benchmarks, so each case sets its own
  // level.
  stbi_write_png_compression_level = c.level;
  for (auto _ : state) {
    if (stbi_write_png(path.c_str(), kSide, kSide, 4, picture.data(),
                       static_cast<int>(kRowBytes)) == 0) {
      state.SkipWithError("stb_image_write failed");
      return;
    }
  }
  SetRate(state);
}
#endif

void RegisterAll() {
  for (const char* picture : {"photo", "flat"}) {
    for (int level : {1, 6}) {
      for (bool interlaced : {false, true}) {
        const Case c{picture, level, interlaced};
        const std::string n = std::string(picture) + "/L" + std::to_string(level) +
                              (interlaced ? "/adam7" : "/plain");
        benchmark::RegisterBenchmark(("vx_export/" + n).c_str(), BM_VxExport, c)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
        benchmark::RegisterBenchmark(("libpng_rows/" + n).c_str(), BM_LibpngRows, c)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
#ifdef VX_HAVE_STB
        if (!interlaced) {
          benchmark::RegisterBenchmark(("stb_image_write/" + n).c_str(), BM_StbImageWrite, c)
              ->Unit(benchmark::kMillisecond)
              ->UseRealTime();
        }
#endif
      }
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  RegisterAll();
  // Folder() is evaluated before the command line is parsed, so the folder is created, and removed
  // again, even when the filter selects no benchmark.
  return vxbench::RunAndRemove(argc, argv, Folder());
}
