// StorageCore: the element store of one storage, shared by the storage object and the streams
// opened from it, which may outlive it.
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "element_store.h"
#include "stream_body.h"

namespace comrt {

class StorageCore : public std::enable_shared_from_this<StorageCore> {
 public:
  explicit StorageCore(std::unique_ptr<ElementStore> store) : store_(std::move(store)) {}

  // Callers hold Mutex() while they use Store().
  std::mutex& Mutex() { return mutex_; }
  ElementStore& Store() { return *store_; }

  // A body for a stream of this storage named name, holding bytes; its changes come back to the
  // store on the stream's Commit, its last Release and the storage's Commit.
  std::shared_ptr<StreamBody> OpenBody(const std::string& name, std::vector<uint8_t> bytes);
  // Hands every open stream's unsaved bytes to the store; takes the mutex per stream.
  HRESULT FlushOpenStreams();
  // Takes the mutex.
  HRESULT Persist(const std::string& name, const std::vector<uint8_t>& bytes);

 private:
  std::mutex mutex_;
  std::unique_ptr<ElementStore> store_;
  std::vector<std::weak_ptr<StreamBody>> open_;  // guarded by mutex_
};

}  // namespace comrt
