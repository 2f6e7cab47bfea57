// BMP import next to OpenCV's imgcodecs, FreeImage and stb_image, all reading the same
// 4096 x 4096 files from a memory-backed folder into 32-bit pixels: 24-bit, 32-bit with the
// 40-byte header, 32-bit BI_BITFIELDS with a V5 header, and RLE8 of a flat picture.
// "vximgio" reuses one caller buffer across iterations, as a host reading a series of pictures
// does; "vximgio_fresh" allocates it each time, paying the first-touch page faults that the
// peers pay for the pixels they allocate in every load.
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
#include "core/formats/bmp_format.h"
#include "import/bmp/bitmap_image_import.h"
#include "platform/wide_name.h"

#ifdef VX_HAVE_STB
#include "bench/support/stb_load_timing.h"
#endif
#ifdef VX_HAVE_FREEIMAGE
#include <FreeImage.h>
#endif
#ifdef VX_HAVE_OPENCV
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#endif

namespace {

namespace fs = std::filesystem;
// Times loading generated BMP files through the project's importer and through whichever peer
// libraries are compiled in. MakeFile builds a picture on first request and leaves it in the
// scratch folder, so later benchmarks of the same kind find it there and read identical bytes. It
// is called before the timing loops start, which keeps generation out of the figures. Register
// must come before RunAndRemove, because the latter runs what has been registered.
constexpr int32_t kSide = 4096;

enum class Kind { Rgb24, Rgb32, Bitfields32, Rle8 };

fs::path Folder() {
  static const fs::path dir = vxbench::MakeScratchFolder("bmp_import");
  return dir;
}

// Appends one row as RLE8 pairs of run length and palette index, then a two-byte end marker. A run
// stops at 255 because its length is one byte: a row of 4096 equal pixels gives 16 runs of 255 and
// one of 16, so 17 pairs plus the marker, 36 bytes. An empty row would add only the marker.
void AppendRle8Row(std::vector<uint8_t>& out, const std::vector<uint8_t>& row, bool last) {
  size_t i = 0;
  while (i < row.size()) {
    size_t j = i + 1;
    while (j < row.size() && j - i < 255 && row[j] == row[i]) ++j;
    out.push_back(static_cast<uint8_t>(j - i));
    out.push_back(row[i]);
    i = j;
  }
  // A zero where a run length would stand introduces an escape code: 0 ends the line, 1 ends the
  // bitmap. The final row takes the bitmap end in place of the line end.
  out.push_back(0);
  out.push_back(last ? 1 : 0);
}

std::string Name(Kind kind) {
  switch (kind) {
    case Kind::Rgb24:
      return "rgb24.bmp";
    case Kind::Rgb32:
      return "rgb32.bmp";
    case Kind::Bitfields32:
      return "bitfields32.bmp";
    case Kind::Rle8:
      return "rle8.bmp";
  }
  return {};
}

// Returns what precedes the pixels, with the 14-byte file header left as zeros because the total
// size is not known until the rows are added. The result's length doubles as the pixel offset in
// MakeFile: 14 + 40 = 54 for the plain kinds, 14 + 124 = 138 with a V5 header, and 54 + 256 * 4 =
// 1078 for RLE8.
std::vector<uint8_t> Headers(Kind kind) {
  vx::BitmapInfoHeader info;
  info.biSize = kind == Kind::Bitfields32 ? 124 : 40;
  info.biWidth = kSide;
  // A positive height means that rows are stored bottom-up, so the first row MakeFile generates is
  // the picture's lowest.
  info.biHeight = kSide;
  info.biPlanes = 1;
  info.biBitCount = kind == Kind::Rgb24 ? 24 : kind == Kind::Rle8 ? 8 : 32;
  info.biCompression = kind == Kind::Bitfields32 ? vx::BMP_COMPRESSION_BITFIELDS
                       : kind == Kind::Rle8      ? vx::BMP_COMPRESSION_RLE8
                                                 : vx::BMP_COMPRESSION_RGB;
  info.biClrUsed = kind == Kind::Rle8 ? 256 : 0;
  std::vector<uint8_t> out(vx::kBitmapFileHeaderSize + info.biSize, 0);
  uint8_t bytes[vx::kBitmapInfoHeaderSize];
  info.Serialize(bytes);
  // Only the first 40 bytes come from the structure. For a V5 header the remaining 84 stay zero
  // except for the masks and the colour space written below.
  std::copy(bytes, bytes + sizeof bytes, out.begin() + vx::kBitmapFileHeaderSize);
  if (kind == Kind::Bitfields32) {
    // Red, green, blue and alpha masks, in the order the header holds them. They start at 14 + 40
    // = 54 and take 16 bytes, which puts the colour space field at 70. With these masks the bytes
    // of a pixel lie as blue, green, red, alpha.
    const uint32_t masks[4] = {0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000};
    for (int i = 0; i < 4; ++i) vx::StoreLe32(out.data() + 54 + 4 * i, masks[i]);
    vx::StoreLe32(out.data() + 70, 0x73524742);  // 'sRGB' colour space
  }
  if (kind == Kind::Rle8) {
    for (uint32_t i = 0; i < 256; ++i) {
      // Palette entries are blue, green, red and a reserved zero. The products wrap to a byte, so
      // index 7 gives 259 - 256 = 3 for blue; the odd factors give the 256 indices distinct
      // colours.
      const uint8_t entry[4] = {static_cast<uint8_t>(i * 37), static_cast<uint8_t>(i * 91),
                                static_cast<uint8_t>(i * 53), 0};
      out.insert(out.end(), entry, entry + 4);
    }
  }
  return out;
}

// Builds the whole file in memory and writes it once. The existence test makes repeated calls
// cheap, which matters because the benchmark library may enter a benchmark function several times
// while it settles on an iteration count.
std::string MakeFile(Kind kind) {
  const fs::path path = Folder() / Name(kind);
  if (fs::exists(path)) return path.string();
  std::vector<uint8_t> out = Headers(kind);
  // Must be taken before any row is appended, while the buffer holds headers and palette only.
  const uint32_t offBits = static_cast<uint32_t>(out.size());
  uint32_t seed = 12345;
  const size_t bpp = kind == Kind::Rgb24 ? 3 : kind == Kind::Rle8 ? 1 : 4;
  std::vector<uint8_t> row(static_cast<size_t>(kSide) * bpp);
  for (int32_t y = 0; y < kSide; ++y) {
    for (int32_t x = 0; x < kSide; ++x) {
      if (kind == Kind::Rle8) {
        row[static_cast<size_t>(x)] = static_cast<uint8_t>(vxbench::FlatBlock(x, y));
        continue;
      }
      uint8_t p[4];
      vxbench::PhotoPixel(x, y, seed, p);
      // Copies only the bytes the depth stores, so 24-bit files drop the fourth one.
      std::copy(p, p + bpp, &row[static_cast<size_t>(x) * bpp]);
    }
    if (kind == Kind::Rle8) {
      AppendRle8Row(out, row, y == kSide - 1);
    } else {
      out.insert(out.end(), row.begin(), row.end());  // 4096-pixel rows need no padding
    }
  }
  vx::BitmapFileHeader file;
  file.bfType = vx::kBitmapMagic;
  file.bfSize = static_cast<uint32_t>(out.size());
  file.bfOffBits = offBits;
  uint8_t fileBytes[vx::kBitmapFileHeaderSize];
  file.Serialize(fileBytes);
  // Overwrites the zeros reserved at the front, now that the full size is known. Doing this
  // earlier would record a size without the pixels.
  std::copy(fileBytes, fileBytes + sizeof fileBytes, out.begin());
  vxbench::WriteFileOrExit(path, out);
  return path.string();
}

// Called only by the OpenCV and FreeImage benchmarks, so a build with neither would otherwise warn
// about an unused function.
[[maybe_unused]] void SetCounters(benchmark::State& state) {
  vxbench::SetMegapixelRate(state, static_cast<double>(kSide) * kSide);
}

void Ours(benchmark::State& state, Kind kind, bool fresh) {
  vxbench::TimeImport<vx::BitmapImageImportCreator>(state, MakeFile(kind), kSide, fresh);
}

#ifdef VX_HAVE_OPENCV
void OpenCv(benchmark::State& state, Kind kind) {
  const std::string path = MakeFile(kind);
  for (auto _ : state) {
    cv::Mat decoded = cv::imread(path, cv::IMREAD_UNCHANGED);
    if (decoded.empty()) {
      state.SkipWithError("OpenCV failed");
      return;
    }
    cv::Mat bgra;
    // A four-channel result is shared by reference count, without copying pixels. Three-channel
    // and grey results pay for a conversion inside the timing, so that the loop always ends with
    // 32-bit pixels.
    if (decoded.channels() == 4) {
      bgra = decoded;
    } else {
      cv::cvtColor(decoded, bgra,
                   decoded.channels() == 3 ? cv::COLOR_BGR2BGRA : cv::COLOR_GRAY2BGRA);
    }
    benchmark::DoNotOptimize(bgra.data);
  }
  SetCounters(state);
}
#endif

#ifdef VX_HAVE_FREEIMAGE
void FreeImage(benchmark::State& state, Kind kind) {
  const std::string path = MakeFile(kind);
  for (auto _ : state) {
    FIBITMAP* loaded = FreeImage_Load(FIF_BMP, path.c_str(), 0);
    if (loaded == nullptr) {
      state.SkipWithError("FreeImage failed");
      return;
    }
    // When the loaded bitmap already has 32 bits both names refer to the same object, hence the
    // comparison before unloading: without it that bitmap would be freed twice.
    FIBITMAP* wide = FreeImage_GetBPP(loaded) == 32 ? loaded : FreeImage_ConvertTo32Bits(loaded);
    benchmark::DoNotOptimize(FreeImage_GetBits(wide));
    // When the loaded bitmap already has 32 bits both names refer to the same object; without this
    // comparison it would be freed twice.
    if (wide != loaded) FreeImage_Unload(wide);
    FreeImage_Unload(loaded);
  }
  SetCounters(state);
}
#endif

#ifdef VX_HAVE_STB
void Stb(benchmark::State& state, Kind kind) { vxbench::TimeStbLoad(state, MakeFile(kind), kSide); }
#endif

void Register() {
  const struct {
    const char* name;
    Kind kind;
  } files[] = {{"rgb24", Kind::Rgb24},
               {"rgb32", Kind::Rgb32},
               {"bitfields32_v5", Kind::Bitfields32},
               {"rle8_flat", Kind::Rle8}};
  for (const auto& f : files) {
    const std::string n = f.name;
    // The lambdas below run after Register has returned and its local table is gone, so they
    // capture this value and not a reference to the table entry.
    const Kind k = f.kind;
    benchmark::RegisterBenchmark(("bmp_import/" + n + "/vximgio").c_str(),
                                 [k](benchmark::State& s) { Ours(s, k, false); })
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(("bmp_import/" + n + "/vximgio_fresh").c_str(),
                                 [k](benchmark::State& s) { Ours(s, k, true); })
        ->Unit(benchmark::kMillisecond);
#ifdef VX_HAVE_OPENCV
    benchmark::RegisterBenchmark(("bmp_import/" + n + "/opencv").c_str(), [k](benchmark::State& s) {
      OpenCv(s, k);
    })->Unit(benchmark::kMillisecond);
#endif
#ifdef VX_HAVE_FREEIMAGE
    benchmark::RegisterBenchmark(("bmp_import/" + n + "/freeimage").c_str(),
                                 [k](benchmark::State& s) { FreeImage(s, k); })
        ->Unit(benchmark::kMillisecond);
#endif
#ifdef VX_HAVE_STB
    benchmark::RegisterBenchmark(("bmp_import/" + n + "/stb_image").c_str(),
                                 [k](benchmark::State& s) { Stb(s, k); })
        ->Unit(benchmark::kMillisecond);
#endif
  }
}

}  // namespace

int main(int argc, char** argv) {
  Register();
  return vxbench::RunAndRemove(argc, argv, Folder());
}
