// The importer's own timing loop, shared by the importer benchmarks.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <string>

#include "bench/support/bench_support.h"
#include "comrt/bstr.h"
#include "comrt/com_ptr.h"
#include "object/com_object.h"
#include "platform/wide_name.h"
#include "vximgio/vximgio.h"

namespace vxbench {

// Create + Import of a side x side file through the format's creator. With fresh, every
// iteration allocates its buffer anew and pays the first-touch page faults that peers pay for
// the pixels they allocate; otherwise one buffer is kept, as a host reading a series does.
template <class Creator>
void TimeImport(benchmark::State& state, const std::string& path, uint32_t side, bool fresh) {
  comrt::ComPtr<IUnknown> holder;
  Creator* creator = nullptr;
  if (vx::CreateComObject<Creator, vx::CountModel::Atomic>(holder, &creator) != S_OK) {
    state.SkipWithError("creator");
    return;
  }
  comrt::Bstr name(vx::Utf8ToWide(path));
  const size_t bytes = static_cast<size_t>(side) * side * 4;
  std::unique_ptr<BYTE[]> kept(new BYTE[bytes]());
  for (auto _ : state) {
    std::unique_ptr<BYTE[]> buffer(fresh ? new BYTE[bytes] : nullptr);
    BYTE* target = fresh ? buffer.get() : kept.get();
    comrt::ComPtr<IZUZavezImport> image;
    if (creator->Create(name.Get(), image.Put()) != S_OK ||
        image->Import(target, static_cast<LONG>(bytes)) != S_OK) {
      state.SkipWithError("import failed");
      return;
    }
    benchmark::DoNotOptimize(target);
  }
  SetMegapixelRate(state, static_cast<double>(side) * side);
}

}  // namespace vxbench
