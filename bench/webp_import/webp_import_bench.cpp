// WebP decode of 4096 x 4096 files (lossy, lossy with alpha, lossless photo and drawing) from a
// memory-backed folder: the module's importer (Create and Import into a kept bottom-up buffer),
// next to libwebp called directly (file read with stdio, WebPDecodeBGRAInto a top-down buffer: the
// floor) and Pillow (open and convert to RGBA, timed inside its own process). Counters: "MP/s".
#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>
#include <vector>

#include "bench/support/bench_support.h"
#include "bench/support/import_timing.h"
#include "bench/support/libwebp_direct.h"
#include "bench/support/pillow_timing.h"
#include "webgif/import/webp_image_import.h"

namespace {

namespace fs = std::filesystem;
constexpr int kSide = 4096;
constexpr size_t kBytes = static_cast<size_t>(kSide) * kSide * 4;

struct BenchFile {
  const char* name;
  bool photo;
  bool alpha;
  bool lossless;
};
const BenchFile kFiles[] = {
    {"lossy", true, false, false},
    {"lossy_alpha", true, true, false},
    {"lossless_photo", true, false, true},
    {"lossless_drawing", false, false, true},
};

fs::path Folder() {
  static const fs::path dir = vxbench::MakeScratchFolder("webp_import");
  return dir;
}

// Made once, by libwebp at quality 75 and method 4.
std::string FilePath(const BenchFile& f) {
  const fs::path path = Folder() / (std::string(f.name) + ".webp");
  if (!fs::exists(path)) {
    std::vector<uint8_t> picture = vxbench::KeptPicture<kSide>(f.photo);
    if (!f.alpha) {
      for (size_t i = 3; i < picture.size(); i += 4) picture[i] = 255;
    }
    vxbench::WriteFileOrExit(path,
                             vxbench::LibwebpEncode(picture.data(), kSide, 75, 4, f.lossless));
  }
  return path.string();
}

void SetRate(benchmark::State& state) {
  vxbench::SetMegapixelRate(state, static_cast<double>(kSide) * kSide);
}

void BM_VxImport(benchmark::State& state, const BenchFile& f) {
  vxbench::TimeImport<vx::WebpImageImportCreator>(state, FilePath(f), kSide, false);
}

void BM_Libwebp(benchmark::State& state, const BenchFile& f) {
  const std::string path = FilePath(f);
  std::vector<uint8_t> buffer(kBytes);
  for (auto _ : state) {
    const std::vector<uint8_t> file = vxbench::ReadWholeFile(path);
    if (WebPDecodeBGRAInto(file.data(), file.size(), buffer.data(), buffer.size(), kSide * 4) ==
        nullptr) {
      state.SkipWithError("libwebp failed");
      return;
    }
    benchmark::DoNotOptimize(buffer.data());
  }
  SetRate(state);
}

void BM_Pillow(benchmark::State& state, const BenchFile& f) {
  vxbench::TimePillow(state, VX_PILLOW_TIMING, "decode", "'" + FilePath(f) + "'",
                      static_cast<double>(kSide) * kSide);
}

void RegisterAll() {
  for (const BenchFile& f : kFiles) {
    const std::string n = f.name;
    benchmark::RegisterBenchmark(("vx_import/" + n).c_str(), BM_VxImport, f)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    benchmark::RegisterBenchmark(("libwebp/" + n).c_str(), BM_Libwebp, f)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    benchmark::RegisterBenchmark(("pillow/" + n).c_str(), BM_Pillow, f)
        ->Unit(benchmark::kMillisecond)
        ->UseManualTime();
  }
}

}  // namespace

int main(int argc, char** argv) {
  RegisterAll();
  return vxbench::RunAndRemove(argc, argv, Folder());
}
