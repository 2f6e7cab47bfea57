// A file read through a format's reader as the importer object reads it: Open, then ReadImage
// into a buffer of exactly width x height x 4 bytes. Needs no component runtime.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "core/errors.h"
#include "tests/support/test_support.h"

namespace vxtest {

// What a reader made of one file: whether Open took it and ReadImage filled the buffer (and what
// each threw otherwise), the picture's size and alpha depth, and the buffer (0xCD where nothing
// was written).
struct ReadOutcome {
  bool opened = false;
  bool read = false;
  Errors openError{};  // 0 when Open took the file
  Errors readError{};  // 0 when ReadImage filled the buffer or was not called
  int32_t width = 0;
  int32_t height = 0;
  int32_t alphaDeep = -1;
  std::vector<uint8_t> buffer;
};

// Pictures beyond this many pixels are opened but not read here.
inline constexpr int64_t kMaxReadPixels = int64_t{1} << 26;

// Reads name with a fresh Reader. A negative or oversized picture is not read, as the importer
// object refuses it before it asks the reader.
template <class Reader>
ReadOutcome ReadWith(const std::u16string& name) {
  ReadOutcome r;
  Reader reader;
  try {
    reader.Open(name.c_str());
  } catch (Errors e) {
    r.openError = e;
    return r;
  }
  r.opened = true;
  r.width = reader.width();
  r.height = reader.height();
  r.alphaDeep = reader.alphaDeep();
  if (r.width < 0 || r.height < 0 || int64_t{r.width} * r.height > kMaxReadPixels) return r;
  r.buffer.assign(static_cast<size_t>(r.width) * static_cast<size_t>(r.height) * 4, 0xCD);
  try {
    reader.ReadImage(r.buffer.data());
    r.read = true;
  } catch (Errors e) {
    r.readError = e;
  }
  return r;
}

template <class Reader>
ReadOutcome ReadWith(const std::filesystem::path& path) {
  return ReadWith<Reader>(Wide(path));
}

}  // namespace vxtest
