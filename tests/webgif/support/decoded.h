// What a codec test saw of one decoder's Open and DecodeInto on a file.
#pragma once

#include <cstdint>
#include <filesystem>
#include <vector>

#include "core/errors.h"
#include "tests/support/test_support.h"
#include "tests/support/thrown.h"

namespace vxtest {

struct Decoded {
  Errors opened = ERR_INTERNAL;
  Errors decoded = ERR_INTERNAL;  // as long as nothing was decoded
  int width = 0;
  int height = 0;
  int alphaDepth = -1;
  std::vector<uint8_t> pixels;
};

// Open, then decode into a buffer poisoned with 0xCD, so that pixels left unwritten show.
template <class Decoder>
Decoded DecodeFile(const std::filesystem::path& path) {
  Decoded d;
  Decoder decoder;
  const std::u16string name = Wide(path);
  d.opened = Thrown<Errors>([&] { decoder.Open(name.c_str()); });
  if (d.opened != 0) return d;
  d.width = decoder.width();
  d.height = decoder.height();
  d.alphaDepth = decoder.alphaDepth();
  d.pixels.assign(static_cast<size_t>(d.width) * d.height * 4, 0xCD);
  d.decoded = Thrown<Errors>([&] { decoder.DecodeInto(d.pixels.data(), d.pixels.size()); });
  return d;
}

}  // namespace vxtest
