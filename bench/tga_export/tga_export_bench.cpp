// Targa export next to FreeImage and stb_image_write, all writing the same 4096 x 4096
// pictures (photo-like and flat) to a memory-backed folder: 16, 24 and 32 bits, plain and
// run-length. stb_image_write has no 16-bit Targa; FreeImage writes 16 bits from a 5-5-5
// bitmap prepared beforehand (no dithering), so its 16-bit timings exclude any reduction.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "comrt/bstr.h"
#include "comrt/com_ptr.h"
#include "export/tga/targa_export.h"
#include "platform/wide_name.h"

#ifdef VX_HAVE_STB
#include <stb_image_write.h>
#endif
#ifdef VX_HAVE_FREEIMAGE
#include <FreeImage.h>
#endif

namespace {

namespace fs = std::filesystem;
constexpr uint32_t kSide = 4096;

fs::path Folder() {
  static const fs::path dir = [] {
    fs::path base = fs::exists("/dev/shm") ? fs::path("/dev/shm") : fs::temp_directory_path();
    fs::path d = base / ("vx_bench_tga_export_" + std::to_string(getpid()));
    fs::create_directories(d);
    return d;
  }();
  return dir;
}

// The image buffer, B-G-R-A, bottom row first.
const std::vector<uint8_t>& Picture(bool photo) {
  static std::vector<uint8_t> pictures[2];
  std::vector<uint8_t>& p = pictures[photo ? 1 : 0];
  if (!p.empty()) return p;
  p.resize(static_cast<size_t>(kSide) * kSide * 4);
  uint32_t seed = 12345;
  for (uint32_t y = 0; y < kSide; ++y) {
    for (uint32_t x = 0; x < kSide; ++x) {
      uint8_t* px = &p[(static_cast<size_t>(y) * kSide + x) * 4];
      if (photo) {
        seed = seed * 1664525u + 1013904223u;
        const int noise = static_cast<int>(seed >> 28) - 8;
        for (int c = 0; c < 3; ++c)
          px[c] = static_cast<uint8_t>(static_cast<int>((x * (c + 1) + y * (3 - c)) / 24) + noise);
        px[3] = static_cast<uint8_t>(255 - (y >> 4));
      } else {
        const uint32_t block = (x / 512) + 8 * (y / 512);
        px[0] = static_cast<uint8_t>(block * 37);
        px[1] = static_cast<uint8_t>(block * 91);
        px[2] = static_cast<uint8_t>(block * 53);
        px[3] = 255;
      }
    }
  }
  return p;
}

void SetCounters(benchmark::State& state) {
  state.counters["MP/s"] = benchmark::Counter(
      static_cast<double>(kSide) * kSide / 1e6 * state.iterations(), benchmark::Counter::kIsRate);
}

std::string OutPath(const char* who) { return (Folder() / (std::string(who) + ".tga")).string(); }

void Ours(benchmark::State& state, bool photo, int depth, bool rle) {
  const std::vector<uint8_t>& data = Picture(photo);
  comrt::ComPtr<IUnknown> holder;
  vx::TargaExport* exporter = nullptr;
  if (vx::CreateComObject<vx::TargaExport, vx::CountModel::Plain>(holder, &exporter) != S_OK) {
    state.SkipWithError("exporter");
    return;
  }
  exporter->put_BitDepth(static_cast<BYTE>(depth));
  exporter->put_RLE(rle ? 1 : 0);
  comrt::Bstr name(vx::Utf8ToWide(OutPath("vximgio")));
  for (auto _ : state) {
    if (exporter->Export(name.Get(), kSide, kSide, const_cast<BYTE*>(data.data())) != S_OK) {
      state.SkipWithError("export failed");
      return;
    }
  }
  SetCounters(state);
}

#ifdef VX_HAVE_STB
void Stb(benchmark::State& state, bool photo, int depth, bool rle) {
  // stb_image_write takes R-G-B(-A) top row first; the channel order does not change its work.
  const std::vector<uint8_t>& bgra = Picture(photo);
  const int comp = depth / 8;
  std::vector<uint8_t> data(static_cast<size_t>(kSide) * kSide * comp);
  for (size_t i = 0, n = static_cast<size_t>(kSide) * kSide; i < n; ++i)
    std::memcpy(&data[i * comp], &bgra[i * 4], comp);
  stbi_write_tga_with_rle = rle ? 1 : 0;
  const std::string path = OutPath("stb");
  for (auto _ : state) {
    if (stbi_write_tga(path.c_str(), kSide, kSide, comp, data.data()) == 0) {
      state.SkipWithError("stb failed");
      return;
    }
  }
  SetCounters(state);
}
#endif

#ifdef VX_HAVE_FREEIMAGE
void Fi(benchmark::State& state, bool photo, int depth, bool rle) {
  const std::vector<uint8_t>& bgra = Picture(photo);
  FIBITMAP* bitmap = depth == 16 ? FreeImage_Allocate(kSide, kSide, 16, FI16_555_RED_MASK,
                                                      FI16_555_GREEN_MASK, FI16_555_BLUE_MASK)
                                 : FreeImage_Allocate(kSide, kSide, depth);
  for (uint32_t y = 0; y < kSide; ++y) {
    BYTE* line = FreeImage_GetScanLine(bitmap, static_cast<int>(y));  // scan line 0 is the bottom
    const uint8_t* src = &bgra[static_cast<size_t>(y) * kSide * 4];
    for (uint32_t x = 0; x < kSide; ++x) {
      const uint8_t* p = src + 4 * x;
      if (depth == 16) {
        const uint16_t w =
            static_cast<uint16_t>(((p[2] >> 3) << 10) | ((p[1] >> 3) << 5) | (p[0] >> 3));
        std::memcpy(line + 2 * x, &w, 2);
      } else {
        std::memcpy(line + x * (depth / 8), p, depth / 8);
      }
    }
  }
  const std::string path = OutPath("freeimage");
  for (auto _ : state) {
    if (!FreeImage_Save(FIF_TARGA, bitmap, path.c_str(), rle ? TARGA_SAVE_RLE : TARGA_DEFAULT)) {
      state.SkipWithError("FreeImage failed");
      break;
    }
  }
  FreeImage_Unload(bitmap);
  SetCounters(state);
}
#endif

void RegisterAll() {
  for (bool photo : {true, false}) {
    for (int depth : {16, 24, 32}) {
      for (bool rle : {false, true}) {
        const std::string tag = std::string(photo ? "photo" : "flat") + std::to_string(depth) +
                                (rle ? "_rle" : "_plain");
        benchmark::RegisterBenchmark(("vximgio/" + tag).c_str(), Ours, photo, depth, rle)
            ->Unit(benchmark::kMillisecond);
#ifdef VX_HAVE_FREEIMAGE
        benchmark::RegisterBenchmark(("FreeImage/" + tag).c_str(), Fi, photo, depth, rle)
            ->Unit(benchmark::kMillisecond);
#endif
#ifdef VX_HAVE_STB
        if (depth != 16) {
          benchmark::RegisterBenchmark(("stb_image_write/" + tag).c_str(), Stb, photo, depth, rle)
              ->Unit(benchmark::kMillisecond);
        }
#endif
      }
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  RegisterAll();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::error_code ec;
  fs::remove_all(Folder(), ec);
  return 0;
}
