// stb_image's timing loop, for the importer benchmarks that run it as a peer.
#pragma once

#include <benchmark/benchmark.h>
#include <stb_image.h>

#include <cstdint>
#include <string>

#include "bench/support/bench_support.h"

namespace vxbench {

// Loads a side x side file as 8-bit RGBA each iteration and frees it again.
inline void TimeStbLoad(benchmark::State& state, const std::string& path, uint32_t side) {
  for (auto _ : state) {
    int w = 0, h = 0, n = 0;
    stbi_uc* pixels = stbi_load(path.c_str(), &w, &h, &n, 4);
    if (pixels == nullptr) {
      state.SkipWithError("stb_image failed");
      return;
    }
    benchmark::DoNotOptimize(pixels);
    stbi_image_free(pixels);
  }
  SetMegapixelRate(state, static_cast<double>(side) * side);
}

}  // namespace vxbench
