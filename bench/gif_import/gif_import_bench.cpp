// GIF decode of 4096 x 4096 files (a photo in 256 colours, plain and interlaced, and a flat
// drawing) from a memory-backed folder: the module's importer (Create and Import into a kept
// bottom-up buffer), next to giflib called directly (DGifGetLine rows through the colour table
// into the same bottom-up B, G, R, A buffer: the floor), stb_image and Pillow (open and convert
// to RGBA, timed inside its own process). Counters: "MP/s".
#include <benchmark/benchmark.h>
#include <gif_lib.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/support/bench_support.h"
#include "bench/support/import_timing.h"
#include "bench/support/pillow_timing.h"
#include "webgif/import/gif_image_import.h"

#ifdef VX_HAVE_STB
#include "bench/support/stb_load_timing.h"
#endif

namespace {

namespace fs = std::filesystem;
// Writes GIF files with giflib, then times several decoders on them. The picture is reduced to a
// fixed 256-colour table and encoded once per file description; FilePath hands the finished file
// to each benchmark before its loop begins. StoredRow is shared by the writer and by the giflib
// decoder, so both agree on where an interlaced line belongs. Registration has to precede the run
// in main.
constexpr int kSide = 4096;
constexpr size_t kBytes = static_cast<size_t>(kSide) * kSide * 4;

struct BenchFile {
  const char* name;
  bool photo;
  bool interlace;
};
const BenchFile kFiles[] = {
    {"photo", true, false},
    {"photo_interlaced", true, true},
    {"drawing", false, false},
};

fs::path Folder() {
  static const fs::path dir = vxbench::MakeScratchFolder("gif_import");
  return dir;
}

// The 3-3-2 table: eight reds, eight greens, four blues.
std::vector<GifColorType> Table332() {
  // The index holds red in its top three bits, green in the next three and blue in the lowest two.
  // Each level is multiplied before the division so that the highest one reaches 255. Index 181
  // has levels 5, 5 and 1, giving red 1275 / 7 = 182, green 182 and blue 85.
  std::vector<GifColorType> table(256);
  for (int i = 0; i < 256; ++i) {
    // The index holds red in its top three bits, green in the next three and blue in the lowest
    // two. Each level is multiplied before the division so that the highest one reaches 255. Index
    // 181 has levels 5, 5 and 1, giving red 1275 / 7 = 182, green 182 and blue 85.
    table[i] = {static_cast<GifByteType>((i >> 5) * 255 / 7),
                static_cast<GifByteType>(((i >> 2) & 7) * 255 / 7),
                static_cast<GifByteType>((i & 3) * 255 / 3)};
  }
  return table;
}

// The picture's rows as 3-3-2 indices, top row first.
std::vector<GifPixelType> Indices(bool photo) {
  const std::vector<uint8_t>& picture = vxbench::KeptPicture<kSide>(photo);
  std::vector<GifPixelType> indices(static_cast<size_t>(kSide) * kSide);
  for (size_t i = 0; i < indices.size(); ++i) {
    const uint8_t* p = &picture[i * 4];
    // Source bytes are blue, green, red, alpha. Keeping the top bits must match the layout of
    // Table332: blue 200, green 100 and red 50 give 3, 3 and 1, so the index is 32 + 12 + 3 = 47.
    indices[i] = static_cast<GifPixelType>((p[2] >> 5) << 5 | (p[1] >> 5) << 2 | p[0] >> 6);
  }
  return indices;
}

// The rows that the file stores in turn: the four passes when interlaced.
int StoredRow(int line, bool interlace) {
  // Expects a line from 0 to kSide - 1. A plain file stores its rows in order, so the line is the
  // row.
  if (!interlace) return line;
  static constexpr int kStart[4] = {0, 4, 2, 1};
  static constexpr int kStep[4] = {8, 8, 4, 2};
  for (int pass = 0; pass < 4; ++pass) {
    const int rows = (kSide - kStart[pass] + kStep[pass] - 1) / kStep[pass];
    if (line < rows) return kStart[pass] + line * kStep[pass];
    line -= rows;
  }
  // Not reached for lines within the picture, since the four passes cover every row.
  return 0;
}

// Encodes in the order giflib requires: screen description, image description, then the lines. The
// image has no colour table of its own and so uses the one given for the screen. A failed step
// stops the later ones through the flag.
bool WriteGif(const std::string& path, const BenchFile& f) {
  int error = 0;
  GifFileType* gif = EGifOpenFileName(path.c_str(), false, &error);
  if (gif == nullptr) return false;
  const std::vector<GifColorType> table = Table332();
  ColorMapObject* map = GifMakeMapObject(256, table.data());
  bool ok = EGifPutScreenDesc(gif, kSide, kSide, 8, 0, map) == GIF_OK &&
            EGifPutImageDesc(gif, 0, 0, kSide, kSide, f.interlace, nullptr) == GIF_OK;
  // giflib keeps its own copy of the table given to the screen description, so this one can go
  // before the pixels are written.
  GifFreeMapObject(map);
  std::vector<GifPixelType> indices = Indices(f.photo);
  for (int line = 0; ok && line < kSide; ++line) {
    // giflib does not reorder rows when the interlace flag is set. The caller has to supply them
    // in stored order, or the picture would come out scrambled.
    ok = EGifPutLine(gif, &indices[static_cast<size_t>(StoredRow(line, f.interlace)) * kSide],
                     kSide) == GIF_OK;
  }
  // The close stands first in the condition so that it runs even after an earlier failure,
  // releasing the handle; its own failure also counts.
  return EGifCloseFile(gif, &error) == GIF_OK && ok;
}

std::string FilePath(const BenchFile& f) {
  const fs::path path = Folder() / (std::string(f.name) + ".gif");
  // Encodes only when the file is absent, so benchmarks on the same picture share one file. A
  // failed write ends the process, since there would be nothing to measure.
  if (!fs::exists(path) && !WriteGif(path.string(), f)) {
    std::fprintf(stderr, "cannot write %s\n", path.c_str());
    std::exit(1);
  }
  return path.string();
}

void SetRate(benchmark::State& state) {
  vxbench::SetMegapixelRate(state, static_cast<double>(kSide) * kSide);
}

void BM_VxImport(benchmark::State& state, const BenchFile& f) {
  vxbench::TimeImport<vx::GifImageImportCreator>(state, FilePath(f), kSide, false);
}

// The first image's rows through its colour table, bottom-up, with giflib's own file reading.
bool GiflibDecode(GifFileType* gif, uint8_t* out) {
  GifRecordType type = UNDEFINED_RECORD_TYPE;
  // Reads on to the first image. The files made by WriteGif have no extension blocks ahead of it.
  do {
    if (DGifGetRecordType(gif, &type) != GIF_OK) return false;
  } while (type != IMAGE_DESC_RECORD_TYPE);
  if (DGifGetImageDesc(gif) != GIF_OK) return false;
  // An image's own table takes precedence over the one for the whole screen.
  const ColorMapObject* map = gif->Image.ColorMap ? gif->Image.ColorMap : gif->SColorMap;
  uint32_t table[256] = {};
  for (int i = 0; i < map->ColorCount; ++i) {
    const GifColorType& c = map->Colors[i];
    // On a little-endian machine this value lies in memory as blue, green, red, alpha, so a pixel
    // is one four-byte copy. Alpha is fully opaque.
    table[i] = c.Blue | (c.Green << 8) | (c.Red << 16) | 0xFF000000u;
  }
  std::vector<GifPixelType> line(kSide);
  for (int i = 0; i < kSide; ++i) {
    if (DGifGetLine(gif, line.data(), kSide) != GIF_OK) return false;
    uint8_t* row =
        out + static_cast<size_t>(kSide - 1 - StoredRow(i, gif->Image.Interlace)) * kSide * 4;
    for (int x = 0; x < kSide; ++x) std::memcpy(row + 4 * x, &table[line[x]], 4);
  }
  return true;
}

void BM_Giflib(benchmark::State& state, const BenchFile& f) {
  const std::string path = FilePath(f);
  // Allocated and zero-filled before the loop, so first-touch page faults are not part of the
  // timing.
  std::vector<uint8_t> buffer(kBytes);
  for (auto _ : state) {
    int error = 0;
    GifFileType* gif = DGifOpenFileName(path.c_str(), &error);
    const bool ok = gif != nullptr && GiflibDecode(gif, buffer.data());
    // Closed before the result is examined, so a failed decode does not leave the file open.
    if (gif != nullptr) DGifCloseFile(gif, &error);
    if (!ok) {
      state.SkipWithError("giflib failed");
      return;
    }
    benchmark::DoNotOptimize(buffer.data());
  }
  SetRate(state);
}

#ifdef VX_HAVE_STB
void BM_StbImage(benchmark::State& state, const BenchFile& f) {
  vxbench::TimeStbLoad(state, FilePath(f), kSide);
}
#endif

void BM_Pillow(benchmark::State& state, const BenchFile& f) {
  vxbench::TimePillow(state, VX_PILLOW_TIMING, "decode", "'" + FilePath(f) + "'",
                      static_cast<double>(kSide) * kSide);
}

void RegisterAll() {
  for (const BenchFile& f : kFiles) {
    const std::string n = f.name;
    // Wall-clock time is reported here, so time spent waiting counts as well as processor time.
    benchmark::RegisterBenchmark(("vx_import/" + n).c_str(), BM_VxImport, f)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    benchmark::RegisterBenchmark(("giflib/" + n).c_str(), BM_Giflib, f)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
#ifdef VX_HAVE_STB
    benchmark::RegisterBenchmark(("stb_image/" + n).c_str(), BM_StbImage, f)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
#endif
    // Manual time makes the library use the durations reported from inside the benchmark, so
    // starting the other process is not counted.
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
