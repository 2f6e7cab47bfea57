// JPEG import of 4096 x 4096 pictures (baseline 4:2:0 and 4:4:4, progressive, grey) next to
// TurboJPEG decompressing the same file to BGRX with its accurate defaults, and stb_image.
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
#include "import/jpeg/jpeg_image_import.h"
#include "platform/wide_name.h"

#ifdef VX_HAVE_TURBOJPEG
#include <turbojpeg.h>
#endif
#ifdef VX_HAVE_STB
#include "bench/support/stb_load_timing.h"
#endif

namespace {

// Encodes a generated picture into several kinds of JPEG file and times decoders reading them
// back. main writes every file before any benchmark runs, and the decoders of one case share its
// file. For that reason the files are deleted only after the whole run, not by the benchmarks
// themselves. Decoding goes to 32-bit buffers, and reading the file is part of the measured work.
constexpr int kSize = 4096;

struct Case {
  const char* name;
  bool grey;
  int lumaSampling;  // 2 for 4:2:0, 1 for 4:4:4
  bool progressive;
};

const Case kCases[] = {
    {"baseline_420", false, 2, false},
    {"baseline_444", false, 1, false},
    {"progressive_420", false, 2, true},
    {"grey", true, 1, false},
};

// Smooth shading, edges and a little noise, as in a photograph.
std::vector<uint8_t> PhotoRows(int components) {
  std::vector<uint8_t> p(static_cast<size_t>(kSize) * kSize * components);
  uint32_t seed = 12345;
  for (int y = 0; y < kSize; ++y) {
    for (int x = 0; x < kSize; ++x) {
      // Advances once per pixel whatever the number of components, so the grey picture is
      // identical to the red channel of the colour ones.
      seed = seed * 1664525u + 1013904223u;
      const int noise = static_cast<int>(seed >> 28) - 8;
      const double shade = 0.5 + 0.5 * std::sin(x * 0.003) * std::cos(y * 0.002);
      const int edge = ((x / 512 + y / 384) & 1) ? 40 : 0;
      for (int c = 0; c < components; ++c) {
        // At the first pixel the shade is 0.5, the edge 0 and the noise -8, giving 72, 97 and 122.
        // The third component can reach 287 and the first can drop to -8, hence the clamp on both
        // sides.
        int v = static_cast<int>(shade * (160 + 30 * c)) + edge + noise + c * 10;
        p[(static_cast<size_t>(y) * kSize + x) * components + c] =
            static_cast<uint8_t>(v < 0     ? 0
                                 : v > 255 ? 255
                                           : v);
      }
    }
  }
  return p;
}

// The case name separates the files of one run and the process id separates runs. TMPDIR is used
// when set, otherwise /tmp.
std::string FilePath(const Case& c) {
  const char* dir = std::getenv("TMPDIR");
  return std::string(dir != nullptr ? dir : "/tmp") + "/vx_bench_" + std::to_string(getpid()) +
         "_" + c.name + ".jpg";
}

// Encodes one case at quality 85. The settings follow a fixed order: the input description, the
// defaults derived from it, then the changes this case needs, and only then the start of
// compression.
void WriteJpeg(const Case& c, const std::string& path) {
  const int comps = c.grey ? 1 : 3;
  const std::vector<uint8_t> rows = PhotoRows(comps);
  FILE* f = std::fopen(path.c_str(), "wb");
  jpeg_compress_struct cinfo;
  jpeg_error_mgr err;
  cinfo.err = jpeg_std_error(&err);
  jpeg_create_compress(&cinfo);
  jpeg_stdio_dest(&cinfo, f);
  cinfo.image_width = kSize;
  cinfo.image_height = kSize;
  cinfo.input_components = comps;
  cinfo.in_color_space = c.grey ? JCS_GRAYSCALE : JCS_RGB;
  jpeg_set_defaults(&cinfo);
  jpeg_set_quality(&cinfo, 85, TRUE);
  // Set after jpeg_set_defaults, which fills in these factors and would undo the change. Chroma
  // stays at 1 by 1, so a luma factor of 2 halves chroma in both directions, while 1 keeps it at
  // full resolution.
  cinfo.comp_info[0].h_samp_factor = c.lumaSampling;
  cinfo.comp_info[0].v_samp_factor = c.lumaSampling;
  if (c.progressive) jpeg_simple_progression(&cinfo);
  jpeg_start_compress(&cinfo, TRUE);
  // jpeg_write_scanlines advances next_scanline itself, so the loop needs no counter of its own.
  // The rows are passed top first, as generated.
  while (cinfo.next_scanline < cinfo.image_height) {
    JSAMPROW row = const_cast<uint8_t*>(rows.data()) +
                   static_cast<size_t>(cinfo.next_scanline) * kSize * comps;
    jpeg_write_scanlines(&cinfo, &row, 1);
  }
  jpeg_finish_compress(&cinfo);
  jpeg_destroy_compress(&cinfo);
  std::fclose(f);
}

// Takes the size from the end position and reads the file in one call. A file that cannot be
// opened or is read short gives an empty vector, which the decoder then rejects, so the benchmark
// reports an error.
[[maybe_unused]] std::vector<uint8_t> ReadAll(const std::string& path) {
  std::vector<uint8_t> bytes;
  FILE* f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) return bytes;
  std::fseek(f, 0, SEEK_END);
  bytes.resize(static_cast<size_t>(std::ftell(f)));
  std::fseek(f, 0, SEEK_SET);
  if (std::fread(bytes.data(), 1, bytes.size(), f) != bytes.size()) bytes.clear();
  std::fclose(f);
  return bytes;
}

void SetRate(benchmark::State& state) {
  vxbench::SetMegapixelRate(state, static_cast<double>(kSize) * kSize);
}

void BM_Vximgio(benchmark::State& state, const std::string& path) {
  comrt::ComPtr<IUnknown> holder;
  vx::JpegImageImportCreator* creator = nullptr;
  vx::CreateComObject<vx::JpegImageImportCreator, vx::JpegImageImportCreator::kCountModel>(
      holder, &creator);
  comrt::Bstr name(vx::Utf8ToWide(path));
  // Kept across iterations and already zero-filled, so page faults on the pixels are outside the
  // timing. Its 67,108,864 bytes fit the 32-bit length that Import takes.
  std::vector<uint8_t> buffer(static_cast<size_t>(kSize) * kSize * 4);
  for (auto _ : state) {
    IZUZavezImport* image = nullptr;
    // One creator serves the whole loop, but a new image object is made for each pass, so opening
    // the file and reading its header are timed together with decoding.
    if (creator->Create(name.Get(), &image) != S_OK ||
        image->Import(buffer.data(), static_cast<LONG>(buffer.size())) != S_OK) {
      state.SkipWithError("import failed");
      break;
    }
    // Gives back the reference obtained from Create; without it each iteration would leave an
    // image object behind.
    image->Release();
    benchmark::DoNotOptimize(buffer.data());
  }
  SetRate(state);
}

#ifdef VX_HAVE_TURBOJPEG
// The file is read into memory inside the loop, since the import reads it too.
void BM_TurboJpeg(benchmark::State& state, const std::string& path) {
  tjhandle tj = tjInitDecompress();
  std::vector<uint8_t> buffer(static_cast<size_t>(kSize) * kSize * 4);
  for (auto _ : state) {
    std::vector<uint8_t> file = ReadAll(path);
    if (tjDecompress2(tj, file.data(), file.size(), buffer.data(), kSize, kSize * 4, kSize,
                      TJPF_BGRX, TJFLAG_ACCURATEDCT) != 0) {
      // The message is fetched while the handle still exists, since the text belongs to it.
      state.SkipWithError(tjGetErrorStr2(tj));
      break;
    }
    benchmark::DoNotOptimize(buffer.data());
  }
  tjDestroy(tj);
  SetRate(state);
}
#endif

#ifdef VX_HAVE_STB
void BM_Stb(benchmark::State& state, const std::string& path) {
  vxbench::TimeStbLoad(state, path, kSize);
}
#endif

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> paths;
  for (const Case& c : kCases) {
    const std::string path = FilePath(c);
    // Written during registration, so the files exist for all cases even when a command-line
    // filter selects only some benchmarks.
    WriteJpeg(c, path);
    paths.push_back(path);
    // The path is copied into the registration, so the benchmark does not depend on this loop's
    // local string.
    benchmark::RegisterBenchmark((std::string("vximgio/") + c.name).c_str(), BM_Vximgio, path)
        ->Unit(benchmark::kMillisecond);
#ifdef VX_HAVE_TURBOJPEG
    benchmark::RegisterBenchmark((std::string("turbojpeg/") + c.name).c_str(), BM_TurboJpeg, path)
        ->Unit(benchmark::kMillisecond);
#endif
#ifdef VX_HAVE_STB
    benchmark::RegisterBenchmark((std::string("stb_image/") + c.name).c_str(), BM_Stb, path)
        ->Unit(benchmark::kMillisecond);
#endif
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  for (const std::string& p : paths) std::remove(p.c_str());
  return 0;
}
