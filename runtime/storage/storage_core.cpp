/*
 * Connects open streams to their storage's element store. Each body gets a sink that writes back
 * through Persist, and the core remembers the body weakly so that FlushOpenStreams can reach it.
 * Locks are taken in the order body, then core.
 */
#include "storage_core.h"

#include <algorithm>

namespace comrt {

namespace {
// Holds the core strongly, so the store lives as long as any stream body. The core's weak list
// keeps this from becoming a cycle.
class CoreSink final : public StreamSink {
 public:
  CoreSink(std::shared_ptr<StorageCore> core, std::string name)
      : core_(std::move(core)), name_(std::move(name)) {}
  HRESULT Persist(const std::vector<uint8_t>& bytes) override {
    // ~StreamBody also calls this, and an exception leaving a destructor would end the process.
    try {
      return core_->Persist(name_, bytes);
    } catch (const std::bad_alloc&) {
      return STG_E_INSUFFICIENTMEMORY;
    }
  }

 private:
  std::shared_ptr<StorageCore> core_;
  std::string name_;
};
}  // namespace

std::shared_ptr<StreamBody> StorageCore::OpenBody(const std::string& name,
                                                  std::vector<uint8_t> bytes) {
  auto body = std::make_shared<StreamBody>(std::make_unique<CoreSink>(shared_from_this(), name),
                                           std::move(bytes));
  std::lock_guard lock(mutex_);
  std::erase_if(open_, [](const std::weak_ptr<StreamBody>& b) { return b.expired(); });
  open_.push_back(body);
  return body;
}

HRESULT StorageCore::FlushOpenStreams() {
  // Bodies are flushed after the mutex is released, because Flush ends in Persist, which locks it
  // again.
  std::vector<std::shared_ptr<StreamBody>> live;
  {
    std::lock_guard lock(mutex_);
    for (const auto& weak : open_) {
      if (auto body = weak.lock()) live.push_back(std::move(body));
    }
  }
  HRESULT result = S_OK;
  for (const auto& body : live) {
    const HRESULT hr = body->Flush();
    // The first failure is reported, but the remaining streams are still flushed.
    if (FAILED(hr) && SUCCEEDED(result)) result = hr;
  }
  return result;
}

HRESULT StorageCore::Persist(const std::string& name, const std::vector<uint8_t>& bytes) {
  std::lock_guard lock(mutex_);
  return store_->Apply({ElementChange{name, bytes}});
}

}  // namespace comrt
