// TIFF decode of 4096 x 4096 RGB files (LZW with the horizontal predictor, and uncompressed)
// from a memory-backed folder: the module's importer (Create and Import into a kept bottom-up
// buffer), next to libtiff's own scanline loop into the same buffer (the floor) and libvips
// (load and write to memory, with its own threads). Counters: "MP/s".
#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>
#include <vector>

#include "bench/support/bench_support.h"
#include "bench/support/import_timing.h"
#include "bench/support/libtiff_direct.h"
#include "tiff/import/tiff_image_import.h"

#ifdef VX_HAVE_VIPS
#include <vips/vips.h>
#endif

namespace {

namespace fs = std::filesystem;
constexpr int kSide = 4096;
constexpr size_t kBytes = static_cast<size_t>(kSide) * kSide * 4;

struct BenchFile {
  const char* name;
  uint16_t compression;
  bool predictor;
};
const BenchFile kFiles[] = {
    {"lzw", COMPRESSION_LZW, true},
    {"none", COMPRESSION_NONE, false},
};

fs::path Folder() {
  static const fs::path dir = vxbench::MakeScratchFolder("tiff_import");
  return dir;
}

// Made once, by libtiff, from the photo-like picture.
std::string FilePath(const BenchFile& f) {
  const fs::path path = Folder() / (std::string(f.name) + ".tif");
  if (!fs::exists(path) &&
      !vxbench::LibtiffWrite(path.string(), vxbench::KeptPicture<kSide>(true).data(), kSide,
                             f.compression, f.predictor, 3)) {
    std::fprintf(stderr, "cannot write %s\n", path.string().c_str());
    std::exit(1);
  }
  return path.string();
}

void BM_VxImport(benchmark::State& state, const BenchFile& f) {
  vxbench::TimeImport<vx::TiffImageImportCreator>(state, FilePath(f), kSide, false);
}

void BM_Libtiff(benchmark::State& state, const BenchFile& f) {
  const std::string path = FilePath(f);
  std::vector<uint8_t> buffer(kBytes);
  for (auto _ : state) {
    if (!vxbench::LibtiffReadRgb(path, buffer.data(), kSide)) {
      state.SkipWithError("libtiff failed");
      return;
    }
    benchmark::DoNotOptimize(buffer.data());
  }
  vxbench::SetMegapixelRate(state, static_cast<double>(kSide) * kSide);
}

#ifdef VX_HAVE_VIPS
void BM_Vips(benchmark::State& state, const BenchFile& f) {
  const std::string path = FilePath(f);
  for (auto _ : state) {
    VipsImage* image =
        vips_image_new_from_file(path.c_str(), "access", VIPS_ACCESS_SEQUENTIAL, nullptr);
    size_t size = 0;
    void* pixels = image != nullptr ? vips_image_write_to_memory(image, &size) : nullptr;
    if (image != nullptr) g_object_unref(image);
    if (pixels == nullptr) {
      state.SkipWithError("libvips failed");
      return;
    }
    benchmark::DoNotOptimize(pixels);
    g_free(pixels);
  }
  vxbench::SetMegapixelRate(state, static_cast<double>(kSide) * kSide);
}
#endif

void RegisterAll() {
  for (const BenchFile& f : kFiles) {
    const std::string n = f.name;
    benchmark::RegisterBenchmark(("vx_import/" + n).c_str(), BM_VxImport, f)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    benchmark::RegisterBenchmark(("libtiff/" + n).c_str(), BM_Libtiff, f)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
#ifdef VX_HAVE_VIPS
    benchmark::RegisterBenchmark(("vips/" + n).c_str(), BM_Vips, f)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
#endif
  }
}

}  // namespace

int main(int argc, char** argv) {
#ifdef VX_HAVE_VIPS
  if (VIPS_INIT(argv[0]) != 0) return 1;
  vips_cache_set_max(0);  // every iteration loads the file again
#endif
  RegisterAll();
  return vxbench::RunAndRemove(argc, argv, Folder());
}
