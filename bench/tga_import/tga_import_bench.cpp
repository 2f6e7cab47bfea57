// Targa import next to stb_image and FreeImage, all reading the same 4096 x 4096 files from a
// memory-backed folder: 24- and 32-bit, plain and run-length, a photo-like and a flat picture.
// Our importer fills a buffer that the caller owns; "vximgio" reuses one buffer across
// iterations, as a host reading a series of pictures does, and "vximgio_fresh" allocates it
// anew each time, paying the same first-touch page faults that stb_image and FreeImage pay for
// the pixels they allocate inside every load.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "bench/support/bench_support.h"
#include "bench/support/import_timing.h"
#include "comrt/bstr.h"
#include "comrt/com_ptr.h"
#include "import/tga/targa_image_import.h"
#include "platform/wide_name.h"

#ifdef VX_HAVE_STB
#include "bench/support/stb_load_timing.h"
#endif
#ifdef VX_HAVE_FREEIMAGE
#include <FreeImage.h>
#endif

namespace {

namespace fs = std::filesystem;
// Times reading generated Targa files through the importer and, where built in, stb_image and
// FreeImage. RegisterAll spans picture, depth and run-length coding, and the benchmark functions
// turn one combination into a path through MakeFile, which writes the file on first request and
// reuses it afterwards. Ours and Stb hand the path to shared timing loops, while Fi has a loop of
// its own. The files live in the scratch folder that main has removed after the run.
constexpr uint32_t kSide = 4096;

fs::path Folder() {
  static const fs::path dir = vxbench::MakeScratchFolder("tga_import");
  return dir;
}

// Appends one row as Targa packets. A header byte holds the pixel count less one, with the high
// bit set for a run, which is followed by a single pixel; a raw packet is followed by all its
// pixels. The pixels A A A B C become 0x82 A, then 0x01 B C. Encoding row by row keeps packets
// from crossing a row's end. row must hold whole pixels of bpp bytes; an empty row adds nothing.
void AppendRle(std::vector<uint8_t>& out, const std::vector<uint8_t>& row, uint32_t bpp) {
  const uint32_t n = static_cast<uint32_t>(row.size() / bpp);
  auto same = [&](uint32_t a, uint32_t b) {
    return std::equal(&row[a * bpp], &row[a * bpp] + bpp, &row[b * bpp]);
  };
  uint32_t i = 0;
  while (i < n) {
    uint32_t j = i + 1;
    // Two equal neighbours are enough to start a run. Otherwise the raw packet grows until the
    // next two pixels match, so that they open a run of their own: A B B gives 0x00 A, then 0x81
    // B.
    if (j < n && same(i, j)) {
      while (j < n && j - i < 128 && same(i, j)) ++j;
      // Both loops stop at 128 pixels, so j - i - 1 is at most 127 and fits the seven bits beside
      // the flag; a full run has the header 0xFF.
      out.push_back(static_cast<uint8_t>(0x80 | (j - i - 1)));
      out.insert(out.end(), &row[i * bpp], &row[i * bpp] + bpp);
    } else {
      while (j < n && j - i < 128 && !(j + 1 < n && same(j, j + 1))) ++j;
      out.push_back(static_cast<uint8_t>(j - i - 1));
      out.insert(out.end(), &row[i * bpp], &row[j * bpp]);
    }
    i = j;
  }
}

std::string MakeFile(bool photo, uint32_t depth, bool rle) {
  const std::string name =
      std::string(photo ? "photo" : "flat") + std::to_string(depth) + (rle ? "_rle" : "") + ".tga";
  const fs::path path = Folder() / name;
  // The name encodes picture, depth and coding, so an existing file is the right one for whichever
  // reader asks next.
  if (fs::exists(path)) return path.string();
  const uint32_t bpp = depth / 8;
  // The 18-byte Targa header: image type 10 is run-length true colour and 2 is plain, and width
  // and height are little-endian, 4096 being 0x00 0x10. The last byte gives the number of alpha
  // bits, 8 or 0; its origin bits are clear, so the row y = 0 written first is the bottom one.
  std::vector<uint8_t> out = {0,
                              0,
                              static_cast<uint8_t>(rle ? 10 : 2),
                              0,
                              0,
                              0,
                              0,
                              0,
                              0,
                              0,
                              0,
                              0,
                              kSide & 0xFF,
                              kSide >> 8,
                              kSide & 0xFF,
                              kSide >> 8,
                              static_cast<uint8_t>(depth),
                              static_cast<uint8_t>(depth == 32 ? 8 : 0)};
  uint32_t seed = 12345;
  std::vector<uint8_t> row(static_cast<size_t>(kSide) * bpp);
  for (uint32_t y = 0; y < kSide; ++y) {
    for (uint32_t x = 0; x < kSide; ++x) {
      uint8_t p[4];
      if (photo) {
        vxbench::PhotoPixel(x, y, seed, p);
      } else {
        vxbench::FlatPixel(x, y, p);
      }
      std::copy(p, p + bpp, &row[static_cast<size_t>(x) * bpp]);
    }
    if (rle) {
      // A flat row has eight 512-pixel squares, each cut into four runs of 128. At 24 bits that is
      // 32 packets of 4 bytes, 128 bytes in place of 12288.
      AppendRle(out, row, bpp);
    } else {
      out.insert(out.end(), row.begin(), row.end());
    }
  }
  // Ends the program if writing fails, so a returned path names a complete file.
  vxbench::WriteFileOrExit(path, out);
  return path.string();
}

// Only Fi calls this, since the shared loops set the rate themselves; without FreeImage it would
// draw an unused-function warning.
[[maybe_unused]] void SetCounters(benchmark::State& state) {
  vxbench::SetMegapixelRate(state, static_cast<double>(kSide) * kSide);
}

void Ours(benchmark::State& state, bool photo, uint32_t depth, bool rle, bool fresh) {
  vxbench::TimeImport<vx::TargaImageImportCreator>(state, MakeFile(photo, depth, rle), kSide,
                                                   fresh);
}

#ifdef VX_HAVE_STB
void Stb(benchmark::State& state, bool photo, uint32_t depth, bool rle) {
  vxbench::TimeStbLoad(state, MakeFile(photo, depth, rle), kSide);
}
#endif

#ifdef VX_HAVE_FREEIMAGE
void Fi(benchmark::State& state, bool photo, uint32_t depth, bool rle) {
  const std::string path = MakeFile(photo, depth, rle);
  for (auto _ : state) {
    FIBITMAP* bitmap = FreeImage_Load(FIF_TARGA, path.c_str(), 0);
    if (bitmap == nullptr) {
      state.SkipWithError("FreeImage failed");
      return;
    }
    // Using the pixel address keeps the compiler from treating the load's result as unused.
    // Loading and unloading both fall within the timed iteration.
    benchmark::DoNotOptimize(FreeImage_GetBits(bitmap));
    FreeImage_Unload(bitmap);
  }
  SetCounters(state);
}
#endif

void RegisterAll() {
  for (bool photo : {true, false}) {
    for (uint32_t depth : {24u, 32u}) {
      for (bool rle : {false, true}) {
        const std::string tag = std::string(photo ? "photo" : "flat") + std::to_string(depth) +
                                (rle ? "_rle" : "_plain");
        benchmark::RegisterBenchmark(("vximgio/" + tag).c_str(), Ours, photo, depth, rle, false)
            ->Unit(benchmark::kMillisecond);
        // Differs from the registration above only in the last argument, fresh, which makes
        // TimeImport allocate a new buffer in each iteration.
        benchmark::RegisterBenchmark(("vximgio_fresh/" + tag).c_str(), Ours, photo, depth, rle,
                                     true)
            ->Unit(benchmark::kMillisecond);
#ifdef VX_HAVE_STB
        benchmark::RegisterBenchmark(("stb_image/" + tag).c_str(), Stb, photo, depth, rle)
            ->Unit(benchmark::kMillisecond);
#endif
#ifdef VX_HAVE_FREEIMAGE
        benchmark::RegisterBenchmark(("FreeImage/" + tag).c_str(), Fi, photo, depth, rle)
            ->Unit(benchmark::kMillisecond);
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
