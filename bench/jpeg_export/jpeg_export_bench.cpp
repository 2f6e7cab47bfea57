// JPEG export of a 4096 x 4096 buffer (a photo-like and a flat picture) at quality 75:
// baseline, optimized and progressive, to a file in TMPDIR (a memory-backed folder such as
// /dev/shm), next to TurboJPEG compressing the same bottom-up rows with the same settings and
// its accurate DCT, then writing its result to a file. TurboJPEG 2.1 has no switch for
// optimized tables, so that row's floor is libjpeg driven directly with the same parameters.
// Counters: megapixels per second ("MP/s").
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/support/bench_support.h"
#include "comrt/bstr.h"
#include "core/formats/jpeg_error_manager.h"  // libjpeg, included after the runtime constants
#include "export/jpeg/jpeg_export.h"
#include "platform/wide_name.h"

#ifdef VX_HAVE_TURBOJPEG
#include <turbojpeg.h>
#endif

namespace {

// Compares JPEG encoders on two generated pictures held in memory for the whole run. main builds
// the pictures, registers one benchmark per encoder, picture and mode, and then runs them. The
// benchmarks receive pointers to the same pixels and cover both compression and the write to disk.
// Each one deletes its output after its loop.
constexpr int kSize = 4096;

enum class Mode { Baseline, Optimized, Progressive };

const char* ModeName(Mode m) {
  switch (m) {
    case Mode::Baseline:
      return "baseline";
    case Mode::Optimized:
      return "optimized";
    default:
      return "progressive";
  }
}

// The image buffer: blue, green, red, alpha, bottom-up.
std::vector<uint8_t> Picture(bool photo) {
  std::vector<uint8_t> p(static_cast<size_t>(kSize) * kSize * 4);
  // A fixed seed makes the picture the same in every run, so results can be compared.
  uint32_t seed = 777;
  for (int y = 0; y < kSize; ++y) {
    for (int x = 0; x < kSize; ++x) {
      uint8_t* px = &p[(static_cast<size_t>(y) * kSize + x) * 4];
      if (photo) {
        // Unsigned overflow wraps, which this generator relies on. The top four bits give 0 to 15,
        // so the noise runs from -8 to 7, and one value is shared by the three colours of a pixel.
        seed = seed * 1664525u + 1013904223u;
        const int noise = static_cast<int>(seed >> 28) - 8;
        // Stays between 0 and 1, since the product of sine and cosine lies between -1 and 1.
        const double shade = 0.5 + 0.5 * std::sin(x * 0.003) * std::cos(y * 0.002);
        const int edge = ((x / 512 + y / 384) & 1) ? 40 : 0;
        for (int c = 0; c < 3; ++c) {
          // At the first pixel the shade is 0.5 and both noise and edge are 0, giving 80, 105 and
          // 130 for blue, green and red.
          const int v = static_cast<int>(shade * (160 + 30 * c)) + edge + noise + c * 10;
          // The clamp is needed at both ends: red can reach 220 + 40 + 7 + 20 = 287, and blue can
          // fall to -8. A plain cast would wrap these to wrong colours.
          px[c] = static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v);
        }
      } else {
        // The comparisons are strict, so the square covers 1025 to 3071 on both axes, 2047 pixels
        // a side.
        const bool inside = x > 1024 && x < 3072 && y > 1024 && y < 3072;
        px[0] = inside ? 200 : 30;
        px[1] = inside ? 120 : 30;
        px[2] = inside ? 40 : 30;
      }
      px[3] = 255;
    }
  }
  return p;
}

// The process id keeps simultaneous runs apart, and the caller's label keeps the encoders apart.
// Modes of one encoder share a name, which works because they run one after another.
std::string OutPath(const char* who) {
  const char* dir = std::getenv("TMPDIR");
  return std::string(dir != nullptr ? dir : "/tmp") + "/vx_bench_" + std::to_string(getpid()) +
         "_" + who + ".jpg";
}

void SetRate(benchmark::State& state) {
  vxbench::SetMegapixelRate(state, static_cast<double>(kSize) * kSize);
}

void BM_Vximgio(benchmark::State& state, Mode mode, const std::vector<uint8_t>* picture) {
  // The holder owns the object; the plain pointer beside it is valid only while the holder lives.
  comrt::ComPtr<IUnknown> holder;
  vx::JpegExport* exporter = nullptr;
  vx::CreateComObject<vx::JpegExport, vx::JpegExport::kCountModel>(holder, &exporter);
  exporter->put_Quality(75);
  // Baseline is the case where both switches are off. They are set before the loop and so stay the
  // same for all its exports.
  exporter->put_Optimize(mode == Mode::Optimized);
  exporter->put_Progressive(mode == Mode::Progressive);
  const std::string path = OutPath("vximgio");
  comrt::Bstr name(vx::Utf8ToWide(path));
  for (auto _ : state) {
    if (exporter->Export(name.Get(), kSize, kSize, const_cast<BYTE*>(picture->data())) != S_OK) {
      state.SkipWithError("export failed");
      // Leaves the loop without returning, so that the output file is still removed.
      break;
    }
  }
  std::remove(path.c_str());
  SetRate(state);
}

[[maybe_unused]] bool WriteAll(const std::string& path, const unsigned char* data,
                               unsigned long size) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) return false;
  const bool ok = std::fwrite(data, 1, size, f) == size;
  // Closing comes first so that the handle is released even after a short write. It also flushes
  // buffered bytes, so its result can reveal a full disk that the write itself did not.
  return std::fclose(f) == 0 && ok;
}

#ifdef VX_HAVE_TURBOJPEG
void BM_TurboJpeg(benchmark::State& state, Mode mode, const std::vector<uint8_t>* picture) {
  tjhandle tj = tjInitCompress();
  const std::string path = OutPath("turbojpeg");
  const int flags =
      TJFLAG_ACCURATEDCT | TJFLAG_BOTTOMUP | (mode == Mode::Progressive ? TJFLAG_PROGRESSIVE : 0);
  for (auto _ : state) {
    // A null pointer with size 0 makes TurboJPEG allocate the output. That allocation is timed,
    // and the buffer has to be freed in each iteration, on the failing path too.
    unsigned char* out = nullptr;
    unsigned long size = 0;
    // The row pitch is 4096 * 4 = 16384 bytes. The BGRX format skips the fourth byte, so alpha has
    // no influence on the result.
    if (tjCompress2(tj, picture->data(), kSize, kSize * 4, kSize, TJPF_BGRX, &out, &size,
                    TJSAMP_420, 75, flags) != 0 ||
        !WriteAll(path, out, size)) {
      state.SkipWithError("turbojpeg failed");
      tjFree(out);
      break;
    }
    tjFree(out);
  }
  tjDestroy(tj);
  std::remove(path.c_str());
  SetRate(state);
}
#endif

// libjpeg driven directly, the floor where TurboJPEG has no switch for the setting.
void BM_Libjpeg(benchmark::State& state, Mode mode, const std::vector<uint8_t>* picture) {
  const std::string path = OutPath("libjpeg");
  for (auto _ : state) {
    FILE* f = std::fopen(path.c_str(), "wb");
    jpeg_compress_struct c;
    jpeg_error_mgr err;
    // The error manager must be in place before the compressor is created, because creation can
    // already report errors. The standard one ends the process on a fatal error.
    c.err = jpeg_std_error(&err);
    jpeg_create_compress(&c);
    jpeg_stdio_dest(&c, f);
    c.image_width = kSize;
    c.image_height = kSize;
    c.input_components = 4;
    c.in_color_space = JCS_EXT_BGRX;
    // Has to follow the input colour space, from which it derives the defaults, and precede the
    // quality and progression calls, which it would otherwise overwrite. Its default chroma
    // sampling is 4:2:0, the same as TurboJPEG is given above.
    jpeg_set_defaults(&c);
    jpeg_set_quality(&c, 75, TRUE);
    c.optimize_coding = mode == Mode::Optimized ? TRUE : FALSE;
    if (mode == Mode::Progressive) jpeg_simple_progression(&c);
    jpeg_start_compress(&c, TRUE);
    // libjpeg expects the top row first while the buffer starts with the bottom one, so the rows
    // are fed from the last to the first.
    for (int y = kSize - 1; y >= 0; --y) {
      JSAMPROW row = const_cast<uint8_t*>(picture->data()) + static_cast<size_t>(y) * kSize * 4;
      jpeg_write_scanlines(&c, &row, 1);
    }
    jpeg_finish_compress(&c);
    jpeg_destroy_compress(&c);
    // The file may be closed only after jpeg_finish_compress, which writes the last buffered bytes
    // to it.
    std::fclose(f);
  }
  std::remove(path.c_str());
  SetRate(state);
}

}  // namespace

int main(int argc, char** argv) {
  // The benchmarks are given pointers because registered arguments are copied, and each picture
  // takes 64 MiB. Static storage keeps the pixels alive throughout the run.
  static const std::vector<uint8_t> photo = Picture(true);
  static const std::vector<uint8_t> flat = Picture(false);
  for (const auto& [label, picture] : {std::pair{"photo", &photo}, std::pair{"flat", &flat}}) {
    for (Mode mode : {Mode::Baseline, Mode::Optimized, Mode::Progressive}) {
      const std::string suffix = std::string("/") + label + "_" + ModeName(mode);
      benchmark::RegisterBenchmark(("vximgio" + suffix).c_str(), BM_Vximgio, mode, picture)
          ->Unit(benchmark::kMillisecond);
#ifdef VX_HAVE_TURBOJPEG
      // TurboJPEG is left out for optimized tables; the libjpeg row below covers that mode as well
      // as the other two.
      if (mode != Mode::Optimized) {
        benchmark::RegisterBenchmark(("turbojpeg" + suffix).c_str(), BM_TurboJpeg, mode, picture)
            ->Unit(benchmark::kMillisecond);
      }
#endif
      benchmark::RegisterBenchmark(("libjpeg" + suffix).c_str(), BM_Libjpeg, mode, picture)
          ->Unit(benchmark::kMillisecond);
    }
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
