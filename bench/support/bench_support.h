// What the benchmark programs share: a scratch folder in memory, the photo-like and flat test
// pictures, file writing, and the megapixel rate counter.
#pragma once

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

namespace vxbench {

// A fresh folder for the program's files: in /dev/shm where it exists, so that the disk is not
// what is timed; named after the program and the process.
inline std::filesystem::path MakeScratchFolder(const std::string& program) {
  namespace fs = std::filesystem;
  const fs::path base = fs::exists("/dev/shm") ? fs::path("/dev/shm") : fs::temp_directory_path();
  fs::path dir = base / ("vx_bench_" + program + "_" + std::to_string(getpid()));
  fs::create_directories(dir);
  return dir;
}

// B, G, R, A of one pixel of the photo-like picture: gradients with noise from a linear
// congruential generator that the caller seeds and carries from pixel to pixel.
inline void PhotoPixel(uint32_t x, uint32_t y, uint32_t& seed, uint8_t* p) {
  seed = seed * 1664525u + 1013904223u;
  const int noise = static_cast<int>(seed >> 28) - 8;
  for (int c = 0; c < 3; ++c)
    p[c] = static_cast<uint8_t>(static_cast<int>((x * (c + 1) + y * (3 - c)) / 24) + noise);
  p[3] = static_cast<uint8_t>(255 - (y >> 4));
}

// The flat picture's block index: 512-pixel squares, as in drawings and screenshots.
inline uint32_t FlatBlock(uint32_t x, uint32_t y) { return (x / 512) + 8 * (y / 512); }

// B, G, R, A of one pixel of the flat picture.
inline void FlatPixel(uint32_t x, uint32_t y, uint8_t* p) {
  const uint32_t block = FlatBlock(x, y);
  p[0] = static_cast<uint8_t>(block * 37);
  p[1] = static_cast<uint8_t>(block * 91);
  p[2] = static_cast<uint8_t>(block * 53);
  p[3] = 255;
}

// A side x side B-G-R-A buffer of the photo-like or the flat picture.
inline std::vector<uint8_t> MakePicture(bool photo, uint32_t side) {
  std::vector<uint8_t> pixels(static_cast<size_t>(side) * side * 4);
  uint32_t seed = 12345;
  for (uint32_t y = 0; y < side; ++y) {
    for (uint32_t x = 0; x < side; ++x) {
      uint8_t* p = &pixels[(static_cast<size_t>(y) * side + x) * 4];
      if (photo) {
        PhotoPixel(x, y, seed, p);
      } else {
        FlatPixel(x, y, p);
      }
    }
  }
  return pixels;
}

// The photo-like or the flat Side x Side picture, made on first use and kept for the program.
template <uint32_t Side>
const std::vector<uint8_t>& KeptPicture(bool photo) {
  static const std::vector<uint8_t> photoLike = MakePicture(true, Side);
  static const std::vector<uint8_t> flat = MakePicture(false, Side);
  return photo ? photoLike : flat;
}

// Writes the file whole; a benchmark without its input cannot run, so failure ends the program.
inline void WriteFileOrExit(const std::filesystem::path& path, const std::vector<uint8_t>& bytes) {
  FILE* f = std::fopen(path.string().c_str(), "wb");
  if (f == nullptr || std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size() ||
      std::fclose(f) != 0) {
    std::fprintf(stderr, "cannot write %s\n", path.string().c_str());
    std::exit(1);
  }
}

// "MP/s": megapixels handled per second over all iterations.
inline void SetMegapixelRate(benchmark::State& state, double pixels) {
  state.counters["MP/s"] = benchmark::Counter(
      pixels / 1e6 * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

// Runs the registered benchmarks, then removes the scratch folder.
inline int RunAndRemove(int argc, char** argv, const std::filesystem::path& folder) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::error_code ec;
  std::filesystem::remove_all(folder, ec);
  return 0;
}

}  // namespace vxbench
