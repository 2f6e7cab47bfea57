// TIFF encode of a 4096 x 4096 picture to a memory-backed folder, LZW with the horizontal
// predictor and uncompressed, as the module writes it (8-bit RGBA with unassociated alpha): the
// module's exporter (from the bottom-up buffer), next to libtiff's own scanline loop writing the
// same file from the same buffer (the floor) and libvips (saving a top-down RGBA picture it
// holds in memory, with its own threads). Counters: "MP/s".
#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>
#include <vector>

#include "bench/support/bench_support.h"
#include "bench/support/libtiff_direct.h"
#include "comrt/bstr.h"
#include "comrt/com_ptr.h"
#include "platform/wide_name.h"
#include "tiff/export/tiff_export.h"

#ifdef VX_HAVE_VIPS
#include <vips/vips.h>
#endif

namespace {

namespace fs = std::filesystem;
constexpr int kSide = 4096;

// compression goes unchanged to both the exporter and libtiff's compression tag, so it must be a
// code that both understand; libvips gets its own enum in BM_Vips.
struct Case {
  const char* name;
  LONG compression;
  bool predictor;
};
// The predictor stores differences between neighbouring pixels, which helps LZW but saves nothing
// without compression.
const Case kCases[] = {
    {"lzw", VXT_TIFF_LZW, true},
    {"none", VXT_TIFF_NONE, false},
};

fs::path Folder() {
  static const fs::path dir = vxbench::MakeScratchFolder("tiff_export");
  return dir;
}

// One file per writer, overwritten by each iteration and case, so the memory-backed folder holds
// few files at a time.
std::string OutPath(const std::string& who) { return (Folder() / (who + ".tif")).string(); }

// Call after the timing loop, when the iteration count it multiplies by is complete.
void SetRate(benchmark::State& state) {
  vxbench::SetMegapixelRate(state, static_cast<double>(kSide) * kSide);
}

// The picture, exporter and name are prepared before the loop, which leaves Export alone to be
// timed.
void BM_VxExport(benchmark::State& state, const Case& c) {
  const std::vector<uint8_t>& picture = vxbench::KeptPicture<kSide>(true);
  comrt::ComPtr<IUnknown> holder;
  vx::TiffExport* exporter = nullptr;
  if (vx::CreateComObject<vx::TiffExport, vx::CountModel::Plain>(holder, &exporter) != S_OK) {
    state.SkipWithError("no exporter");
    return;
  }
  exporter->put_Compression(c.compression);
  exporter->put_Predictor(c.predictor ? 1 : 0);
  comrt::Bstr name(vx::Utf8ToWide(OutPath("vx")));
  for (auto _ : state) {
    // Export takes a non-const pointer, but the picture is shared with the other benchmarks and
    // must stay unchanged.
    if (exporter->Export(name.Get(), kSide, kSide, const_cast<BYTE*>(picture.data())) != S_OK) {
      state.SkipWithError("Export failed");
      return;
    }
  }
  SetRate(state);
}

void BM_Libtiff(benchmark::State& state, const Case& c) {
  const std::vector<uint8_t>& picture = vxbench::KeptPicture<kSide>(true);
  const std::string path = OutPath("libtiff");
  for (auto _ : state) {
    // The 4 asks for RGBA samples. The row flip and the channel swap happen inside this call and
    // are timed with it.
    if (!vxbench::LibtiffWrite(path, picture.data(), kSide, static_cast<uint16_t>(c.compression),
                               c.predictor, 4)) {
      state.SkipWithError("libtiff failed");
      return;
    }
  }
  SetRate(state);
}

#ifdef VX_HAVE_VIPS
// The picture as libvips holds one: RGBA rows top-down.
const std::vector<uint8_t>& TopDownRgba() {
  // Converted once, on the first call, which BM_Vips makes ahead of its loop; the conversion is
  // therefore not part of libvips's time.
  static const std::vector<uint8_t> rgba = [] {
    const std::vector<uint8_t>& bgra = vxbench::KeptPicture<kSide>(true);
    std::vector<uint8_t> out(bgra.size());
    const size_t row = static_cast<size_t>(kSide) * 4;
    for (size_t y = 0; y < kSide; ++y) {
      // Output row 0 comes from buffer row 4095, the top of the picture.
      const uint8_t* in = &bgra[(kSide - 1 - y) * row];
      for (size_t x = 0; x < row; x += 4) {
        // Blue and red trade places; green and alpha keep theirs.
        out[y * row + x] = in[x + 2];
        out[y * row + x + 1] = in[x + 1];
        out[y * row + x + 2] = in[x];
        out[y * row + x + 3] = in[x + 3];
      }
    }
    return out;
  }();
  return rgba;
}

void BM_Vips(benchmark::State& state, const Case& c) {
  const std::vector<uint8_t>& rgba = TopDownRgba();
  const std::string path = OutPath("vips");
  const VipsForeignTiffCompression compression = c.compression == VXT_TIFF_LZW
                                                     ? VIPS_FOREIGN_TIFF_COMPRESSION_LZW
                                                     : VIPS_FOREIGN_TIFF_COMPRESSION_NONE;
  const VipsForeignTiffPredictor predictor =
      c.predictor ? VIPS_FOREIGN_TIFF_PREDICTOR_HORIZONTAL : VIPS_FOREIGN_TIFF_PREDICTOR_NONE;
  for (auto _ : state) {
    // libvips wraps this memory without copying it, so the pixels must outlive the image; the
    // static vector does.
    VipsImage* image =
        vips_image_new_from_memory(rgba.data(), rgba.size(), kSide, kSide, 4, VIPS_FORMAT_UCHAR);
    // The closing nullptr ends the variable list of option names and values.
    const bool ok =
        image != nullptr && vips_tiffsave(image, path.c_str(), "compression", compression,
                                          "predictor", predictor, nullptr) == 0;
    // Dropped before ok is tested, so a failed save does not keep its image.
    if (image != nullptr) g_object_unref(image);
    if (!ok) {
      state.SkipWithError("libvips failed");
      return;
    }
  }
  SetRate(state);
}
#endif

void RegisterAll() {
  for (const Case& c : kCases) {
    const std::string n = c.name;
    // Wall-clock time, because the main thread's CPU time would miss work done on other threads,
    // such as those of libvips.
    benchmark::RegisterBenchmark(("vx_export/" + n).c_str(), BM_VxExport, c)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    benchmark::RegisterBenchmark(("libtiff/" + n).c_str(), BM_Libtiff, c)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
#ifdef VX_HAVE_VIPS
    benchmark::RegisterBenchmark(("vips/" + n).c_str(), BM_Vips, c)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
#endif
  }
}

}  // namespace

int main(int argc, char** argv) {
#ifdef VX_HAVE_VIPS
  // libvips must be initialised before its other calls. A failure here returns before Folder has
  // made anything to remove.
  if (VIPS_INIT(argv[0]) != 0) return 1;
#endif
  RegisterAll();
  return vxbench::RunAndRemove(argc, argv, Folder());
}
