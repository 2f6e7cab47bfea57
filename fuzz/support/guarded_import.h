// The import fuzz targets whose decoding library is not built with the sanitizers: the picture
// goes into a buffer with guard bytes on both sides, since a write outside it by such a library
// goes unseen by AddressSanitizer; a changed guard stops the run.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "fuzz/support/image_fuzzing.h"

namespace vxfuzz {

class GuardedBuffer {
 public:
  static constexpr size_t kGuard = 4096;
  static constexpr uint8_t kMark = 0xA5;

  explicit GuardedBuffer(size_t size) : size_(size), bytes_(new uint8_t[size + 2 * kGuard]) {
    std::memset(bytes_.get(), kMark, kGuard);
    std::memset(bytes_.get() + kGuard + size, kMark, kGuard);
  }

  uint8_t* data() { return bytes_.get() + kGuard; }
  size_t size() const { return size_; }

  // Aborts when a byte outside the buffer was written.
  void CheckGuards() const {
    for (size_t i = 0; i < kGuard; ++i) {
      if (bytes_[i] != kMark || bytes_[kGuard + size_ + i] != kMark) std::abort();
    }
  }

 private:
  size_t size_;
  std::unique_ptr<uint8_t[]> bytes_;
};

// The frames an importer that answers IZUZavezImageFrames counts: at least one, or a failure.
inline void CountFrames(IZUZavezImport* image) {
  comrt::ComPtr<IZUZavezImageFrames> frames;
  if (image->QueryInterface(IID_IZUZavezImageFrames, frames.PutVoid()) != S_OK) return;
  LONG count = 0;
  const HRESULT hr = frames->GetFrameCount(&count);
  if ((hr == S_OK && count < 1) || (hr != S_OK && hr != E_FAIL)) std::abort();
}

// The whole import path on the input written to path: Create, the metadata questions when the
// importer answers them, perhaps a smaller size asked for, then Import into a guarded buffer of
// exactly the delivered size.
template <class Creator>
void ImportGuarded(const std::string& path, const uint8_t* data, size_t size) {
  if (!WriteInput(path, data, size)) return;
  auto image = CreateImport<Creator>(path);
  if (!image) return;
  AskForDamage(image.Get());
  // An importer that states its metadata is asked every question first.
  comrt::ComPtr<IZUZavezImageMetadata> metadata;
  if (image->QueryInterface(IID_IZUZavezImageMetadata, metadata.PutVoid()) == S_OK)
    AskForMetadata(image.Get());
  LONG width = 0;
  LONG height = 0;
  image->GetDimensions(&width, &height);
  if (width <= 0 || height <= 0 || int64_t{width} * height > kMaxPixels) return;
  const int64_t pixels = AskForScale(image.Get(), data, size);
  // Counting the frames walks the whole file first; the import after it must not mind.
  CountFrames(image.Get());
  GuardedBuffer buffer(static_cast<size_t>(pixels) * 4);
  image->Import(buffer.data(), static_cast<LONG>(buffer.size()));
  buffer.CheckGuards();
  AskForDamage(image.Get());
}

}  // namespace vxfuzz
