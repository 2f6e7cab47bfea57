// Pillow as a peer in a Google Benchmark program: each batch of iterations runs one Python
// process that times its own decodes or encodes (bench/support/pillow_timing.py); the durations
// it reports become the iterations' manual times. So Pillow's figure is its work alone, without
// the interpreter's start, measured in the same run on the same files.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/support/bench_support.h"

namespace vxbench {

// The Python that has Pillow (Debian's), or empty.
inline const std::string& PillowPythonForBench() {
  static const std::string python = [] {
    for (const char* candidate : {"/usr/bin/python3", "python3"}) {
      const std::string probe = std::string(candidate) + " -c 'import PIL' >/dev/null 2>&1";
      if (std::system(probe.c_str()) == 0) return std::string(candidate);
    }
    return std::string();
  }();
  return python;
}

// Durations in seconds of count runs of "pillow_timing.py OP COUNT ARGS", or empty when it
// failed.
inline std::vector<double> PillowBatch(const std::string& script, const std::string& op,
                                       const std::string& args, int count) {
  std::vector<double> seconds;
  const std::string command =
      PillowPythonForBench() + " '" + script + "' " + op + " " + std::to_string(count) + " " + args;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return seconds;
  double s = 0;
  while (std::fscanf(pipe, "%lf", &s) == 1) seconds.push_back(s);
  if (pclose(pipe) != 0) seconds.clear();
  return seconds;
}

// Runs the benchmark's iterations on Pillow's own timings, batches of eight at a time: op
// "decode" with args "FILE", or "encode" with "SOURCE OUT QUALITY METHOD LOSSLESS".
inline void TimePillow(benchmark::State& state, const std::string& script, const std::string& op,
                       const std::string& args, double pixels) {
  if (PillowPythonForBench().empty()) {
    state.SkipWithError("Pillow is not installed");
    return;
  }
  std::vector<double> batch;
  for (auto _ : state) {
    if (batch.empty()) {
      batch = PillowBatch(script, op, args, 8);
      if (batch.empty()) {
        state.SkipWithError("Pillow failed");
        return;
      }
    }
    state.SetIterationTime(batch.back());
    batch.pop_back();
  }
  SetMegapixelRate(state, pixels);
}

}  // namespace vxbench
