/*
 * Shares one byte budget among the pixel buffers of several threads. PixelBuffer::Get charges the
 * budget before it allocates, and Drop gives back the same amount, so used_ covers each live
 * buffer. The lock guards used_ and waiting_, and a buffer gives up its own share before it waits
 * for a larger one.
 */
#include "tools/memory_budget.h"

#include <unistd.h>

#include <cstdio>
#include <new>

namespace cli {

uint64_t DefaultMemoryBudget() {
  const long pages = ::sysconf(_SC_PHYS_PAGES);
  const long pageSize = ::sysconf(_SC_PAGE_SIZE);
  if (pages <= 0 || pageSize <= 0) return 0;
  // With 2097152 pages of 4096 bytes, 8 GiB, the budget is 4 GiB; the 0 returned above means no
  // limit.
  return static_cast<uint64_t>(pages) * static_cast<uint64_t>(pageSize) / 2;
}

void MemoryBudget::Take(uint64_t bytes) {
  std::unique_lock<std::mutex> guard(lock_);
  ++waiting_;
  freed_.wait(guard, [&] { return limit_ == 0 || used_ + bytes <= limit_; });
  --waiting_;
  used_ += bytes;
}

void MemoryBudget::Give(uint64_t bytes) {
  {
    std::lock_guard<std::mutex> guard(lock_);
    used_ -= bytes;
  }
  // Waiters need different amounts, so all are woken and each tests again whether its own fits.
  freed_.notify_all();
}

bool MemoryBudget::SomeoneWaits() {
  std::lock_guard<std::mutex> guard(lock_);
  return waiting_ > 0;
}

uint8_t* PixelBuffer::Get(uint64_t bytes, std::string& message) {
  if (bytes == 0) bytes = 1;  // an empty picture still gets an address to pass
  // A larger buffer is reused only while nobody waits; otherwise it is given back and the smaller
  // size is taken.
  if (bytes <= size_ && (bytes == size_ || !budget_.SomeoneWaits())) return data_.get();
  Drop();  // holding memory while waiting for more could wait forever
  if (!budget_.CanEverFit(bytes)) {
    message = "the pixels need " + ByteText(bytes) + ", more than --max-memory " +
              ByteText(budget_.limit());
    return nullptr;
  }
  budget_.Take(bytes);
  data_.reset(new (std::nothrow) uint8_t[bytes]);
  if (data_ == nullptr) {
    // The charge is returned here because size_ is still 0, so Drop would not return it.
    budget_.Give(bytes);
    message = "out of memory (the pixels need " + ByteText(bytes) + ")";
    return nullptr;
  }
  size_ = bytes;
  return data_.get();
}

void PixelBuffer::Drop() {
  if (size_ == 0) return;
  data_.reset();
  budget_.Give(size_);
  size_ = 0;
}

std::string ByteText(uint64_t bytes) {
  static const char* const kUnits[] = {"bytes", "KiB", "MiB", "GiB", "TiB"};
  double value = static_cast<double>(bytes);
  size_t unit = 0;
  // 1536 is divided once and gives "1.5 KiB"; the bound on unit stops at TiB, however large the
  // value.
  while (value >= 1024 && unit + 1 < sizeof kUnits / sizeof kUnits[0]) {
    value /= 1024;
    ++unit;
  }
  char text[32];
  std::snprintf(text, sizeof text, unit == 0 ? "%.0f %s" : "%.1f %s", value, kUnits[unit]);
  return text;
}

}  // namespace cli
