// WebP encode of a photo-like and a flat picture to a memory-backed folder, lossy and lossless,
// by the module's exporter (from the bottom-up buffer), next to libwebp called directly with the
// same configuration (picture import, encode to memory, stdio write: the floor) and Pillow
// (saving a picture it holds in RGBA, timed inside its own process). Counters: "MP/s".
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/support/bench_support.h"
#include "bench/support/libwebp_direct.h"
#include "bench/support/pillow_timing.h"
#include "comrt/bstr.h"
#include "comrt/com_ptr.h"
#include "platform/wide_name.h"
#include "webgif/export/webp_export.h"

namespace {

namespace fs = std::filesystem;
// Lossless encoding of a 4096-pixel photo takes many seconds an iteration; 2048 keeps the
// program to a few minutes with the same per-pixel work.
constexpr int kSide = 2048;

struct Case {
  const char* name;
  bool photo;
  bool alpha;
  int quality;
  int method;
  bool lossless;
};
const Case kCases[] = {
    {"lossy_q75_m4", true, false, 75, 4, false},
    {"lossy_alpha_q75_m4", true, true, 75, 4, false},
    {"lossy_q90_m6", true, false, 90, 6, false},
    {"lossless_photo_m4", true, false, 75, 4, true},
    {"lossless_drawing_m4", false, false, 75, 4, true},
};

fs::path Folder() {
  static const fs::path dir = vxbench::MakeScratchFolder("webp_export");
  return dir;
}

const std::vector<uint8_t>& PictureOf(const Case& c) {
  static const std::vector<uint8_t> opaquePhoto = [] {
    std::vector<uint8_t> p = vxbench::KeptPicture<kSide>(true);
    for (size_t i = 3; i < p.size(); i += 4) p[i] = 255;
    return p;
  }();
  if (!c.photo) return vxbench::KeptPicture<kSide>(false);
  return c.alpha ? vxbench::KeptPicture<kSide>(true) : opaquePhoto;
}

std::string OutPath(const std::string& who) { return (Folder() / (who + ".webp")).string(); }

void SetRate(benchmark::State& state) {
  vxbench::SetMegapixelRate(state, static_cast<double>(kSide) * kSide);
}

void BM_VxExport(benchmark::State& state, const Case& c) {
  const std::vector<uint8_t>& picture = PictureOf(c);
  comrt::ComPtr<IUnknown> holder;
  vx::WebpExport* exporter = nullptr;
  if (vx::CreateComObject<vx::WebpExport, vx::CountModel::Plain>(holder, &exporter) != S_OK) {
    state.SkipWithError("no exporter");
    return;
  }
  exporter->put_Quality(c.quality);
  exporter->put_Lossless(c.lossless ? 1 : 0);
  exporter->put_Method(c.method);
  comrt::Bstr name(vx::Utf8ToWide(OutPath("vx")));
  for (auto _ : state) {
    if (exporter->Export(name.Get(), kSide, kSide, const_cast<BYTE*>(picture.data())) != S_OK) {
      state.SkipWithError("Export failed");
      return;
    }
  }
  SetRate(state);
}

void BM_Libwebp(benchmark::State& state, const Case& c) {
  const std::vector<uint8_t>& picture = PictureOf(c);
  const std::string path = OutPath("libwebp");
  for (auto _ : state) {
    const std::vector<uint8_t> file =
        vxbench::LibwebpEncode(picture.data(), kSide, c.quality, c.method, c.lossless);
    FILE* out = std::fopen(path.c_str(), "wb");
    const bool written = out != nullptr && !file.empty() &&
                         std::fwrite(file.data(), 1, file.size(), out) == file.size();
    if (out == nullptr || std::fclose(out) != 0 || !written) {
      state.SkipWithError("libwebp failed");
      return;
    }
  }
  SetRate(state);
}

// Pillow saves from the same picture, which it reads once from a lossless file.
void BM_Pillow(benchmark::State& state, const Case& c) {
  const fs::path source = Folder() / (std::string(c.name) + "_source.webp");
  if (!fs::exists(source)) {
    vxbench::WriteFileOrExit(source,
                             vxbench::LibwebpEncode(PictureOf(c).data(), kSide, 75, 0, true));
  }
  const std::string args = "'" + source.string() + "' '" + OutPath("pillow") + "' " +
                           std::to_string(c.quality) + " " + std::to_string(c.method) + " " +
                           (c.lossless ? "1" : "0");
  vxbench::TimePillow(state, VX_PILLOW_TIMING, "encode", args, static_cast<double>(kSide) * kSide);
}

void RegisterAll() {
  for (const Case& c : kCases) {
    const std::string n = c.name;
    benchmark::RegisterBenchmark(("vx_export/" + n).c_str(), BM_VxExport, c)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    benchmark::RegisterBenchmark(("libwebp/" + n).c_str(), BM_Libwebp, c)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    benchmark::RegisterBenchmark(("pillow/" + n).c_str(), BM_Pillow, c)
        ->Unit(benchmark::kMillisecond)
        ->UseManualTime();
  }
}

}  // namespace

int main(int argc, char** argv) {
  RegisterAll();
  return vxbench::RunAndRemove(argc, argv, Folder());
}
