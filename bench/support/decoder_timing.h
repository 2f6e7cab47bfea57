// The codecs' own decode loop, shared by the WebP and GIF benchmarks: Open and DecodeInto a
// kept side x side buffer, as a host reading a series does.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

#include "bench/support/bench_support.h"
#include "platform/wide_name.h"

namespace vxbench {

template <class Decoder>
void TimeDecoder(benchmark::State& state, const std::string& path, uint32_t side) {
  const std::u16string name = vx::Utf8ToWide(path);
  std::vector<uint8_t> buffer(static_cast<size_t>(side) * side * 4);
  for (auto _ : state) {
    try {
      Decoder decoder;
      decoder.Open(name.c_str());
      decoder.DecodeInto(buffer.data(), buffer.size());
    } catch (...) {
      state.SkipWithError("decode failed");
      return;
    }
    benchmark::DoNotOptimize(buffer.data());
  }
  SetMegapixelRate(state, static_cast<double>(side) * side);
}

}  // namespace vxbench
