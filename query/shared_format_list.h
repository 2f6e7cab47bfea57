// A process-wide format list: built once, under its own lock, by the first query object that
// needs it, then read without a lock until the module is unloaded.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>

#include "query/format_list.h"

namespace vx {

class SharedFormatList {
 public:
  explicit SharedFormatList(const CATID& category) : category_(category) {}

  // The published list, building it first if needed; null when the build failed (the next
  // call tries again).
  const FormatList* Acquire(CategoryApi& categories, RegistryApi& registry);
  const FormatList* Get() const { return published_.load(std::memory_order_acquire); }
  // Forgets the list (tests only; no query object may be alive).
  void Reset();

 private:
  CATID category_;
  std::mutex lock_;
  std::unique_ptr<FormatList> owned_;
  std::atomic<const FormatList*> published_{nullptr};
};

// Created at module load in this order, destroyed in reverse.
SharedFormatList& ExportFormats();
SharedFormatList& ImportFormats();

}  // namespace vx
