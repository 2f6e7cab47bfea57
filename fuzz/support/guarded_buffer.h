// A pixel buffer with guard bytes on both sides, for fuzz targets whose decoding library is not
// built with the sanitizers: a write outside the buffer by such a library goes unseen by
// AddressSanitizer, so the guards are checked after each decode and a changed one stops the run.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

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

}  // namespace vxfuzz
