// --max-memory: the pixel buffers of all workers together stay within one budget. A worker
// waits until its buffer fits; a picture that could never fit is refused at once.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

namespace cli {

// Half the physical memory, the default budget.
uint64_t DefaultMemoryBudget();

class MemoryBudget {
 public:
  explicit MemoryBudget(uint64_t limit) : limit_(limit) {}  // 0: no limit
  uint64_t limit() const { return limit_; }
  bool CanEverFit(uint64_t bytes) const { return limit_ == 0 || bytes <= limit_; }
  // Waits until bytes fit beside what others hold; bytes must be able to fit.
  void Take(uint64_t bytes);
  void Give(uint64_t bytes);
  bool SomeoneWaits();

 private:
  uint64_t limit_;
  uint64_t used_ = 0;
  int waiting_ = 0;
  std::mutex lock_;
  std::condition_variable freed_;
};

// One worker's pixel buffer, kept from picture to picture while nobody waits for memory.
class PixelBuffer {
 public:
  explicit PixelBuffer(MemoryBudget& budget) : budget_(budget) {}
  ~PixelBuffer() { Drop(); }
  PixelBuffer(const PixelBuffer&) = delete;
  PixelBuffer& operator=(const PixelBuffer&) = delete;

  // Room for bytes; null with the reason when the budget can never hold it or memory runs out.
  uint8_t* Get(uint64_t bytes, std::string& message);
  void Drop();

 private:
  MemoryBudget& budget_;
  std::unique_ptr<uint8_t[]> data_;
  uint64_t size_ = 0;
};

// "1.5 GiB" and the like.
std::string ByteText(uint64_t bytes);

}  // namespace cli
