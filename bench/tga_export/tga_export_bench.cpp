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

#include "bench/support/bench_support.h"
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
// Times writing one 4096 x 4096 picture as Targa through the exporter and, where built in,
// stb_image_write and FreeImage. RegisterAll spans picture, bit depth and run-length coding; the
// library then calls Ours, Stb or Fi with one combination. They start from the same kept B-G-R-A
// buffer: Ours passes it on directly, while Stb and Fi first convert it to their library's layout,
// ahead of the timed loop. The output goes to the scratch folder, which main has removed after the
// run.
constexpr uint32_t kSide = 4096;

fs::path Folder() {
  static const fs::path dir = vxbench::MakeScratchFolder("tga_export");
  return dir;
}

// The image buffer, B-G-R-A, bottom row first.
const std::vector<uint8_t>& Picture(bool photo) { return vxbench::KeptPicture<kSide>(photo); }

void SetCounters(benchmark::State& state) {
  vxbench::SetMegapixelRate(state, static_cast<double>(kSide) * kSide);
}

// The name depends only on the writer, so successive cases of one writer share a path instead of
// piling up pictures in memory.
std::string OutPath(const char* who) { return (Folder() / (std::string(who) + ".tga")).string(); }

void Ours(benchmark::State& state, bool photo, int depth, bool rle) {
  // The first call builds both the photo-like and the flat picture, 64 MiB each, whichever is
  // asked for; it stands outside the loop so that this is not timed.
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
  // 3 or 4 bytes per pixel. With 3, the copy below packs pixels tightly and leaves out the alpha:
  // pixel 2 moves from offset 8 to offset 6.
  const int comp = depth / 8;
  std::vector<uint8_t> data(static_cast<size_t>(kSide) * kSide * comp);
  for (size_t i = 0, n = static_cast<size_t>(kSide) * kSide; i < n; ++i)
    std::memcpy(&data[i * comp], &bgra[i * 4], comp);
  // A global of the library that stays set from one benchmark to the next, so it is written for
  // plain files as well.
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
  // At 16 bits the masks choose the 5-5-5 layout that the packing below produces; other depths use
  // FreeImage's default layout.
  FIBITMAP* bitmap = depth == 16 ? FreeImage_Allocate(kSide, kSide, 16, FI16_555_RED_MASK,
                                                      FI16_555_GREEN_MASK, FI16_555_BLUE_MASK)
                                 : FreeImage_Allocate(kSide, kSide, depth);
  for (uint32_t y = 0; y < kSide; ++y) {
    BYTE* line = FreeImage_GetScanLine(bitmap, static_cast<int>(y));  // scan line 0 is the bottom
    const uint8_t* src = &bgra[static_cast<size_t>(y) * kSide * 4];
    for (uint32_t x = 0; x < kSide; ++x) {
      const uint8_t* p = src + 4 * x;
      if (depth == 16) {
        // Keeps the top five bits of each colour, blue lowest, and leaves bit 15 clear. B = 200, G
        // = 100, R = 50 become 25, 12 and 6, so w = 6 * 1024 + 12 * 32 + 25 = 6553.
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
      // Leaves the loop rather than the function, because the bitmap still has to be unloaded
      // below.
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
        // There is no UseRealTime here, so the MP/s counter relates to CPU time, the library's
        // default.
        benchmark::RegisterBenchmark(("vximgio/" + tag).c_str(), Ours, photo, depth, rle)
            ->Unit(benchmark::kMillisecond);
#ifdef VX_HAVE_FREEIMAGE
        benchmark::RegisterBenchmark(("FreeImage/" + tag).c_str(), Fi, photo, depth, rle)
            ->Unit(benchmark::kMillisecond);
#endif
#ifdef VX_HAVE_STB
        // Leaves stb_image_write with 8 of the 12 combinations.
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
  return vxbench::RunAndRemove(argc, argv, Folder());
}
