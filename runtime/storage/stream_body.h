// The bytes behind a stream and its clones, and where they go when the stream commits.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "comrt/base.h"

namespace comrt {

// Receives a stream's bytes on Commit and on the last Release.
class StreamSink {
 public:
  virtual ~StreamSink() = default;
  virtual HRESULT Persist(const std::vector<uint8_t>& bytes) = 0;
};

// Shared by a stream and its clones; the mutex also guards each stream's position.
class StreamBody {
 public:
  explicit StreamBody(std::unique_ptr<StreamSink> sink = nullptr, std::vector<uint8_t> bytes = {})
      : bytes_(std::move(bytes)), sink_(std::move(sink)) {}
  // Hands unsaved bytes to the sink; a failure here has no one to report to.
  ~StreamBody();
  StreamBody(const StreamBody&) = delete;
  StreamBody& operator=(const StreamBody&) = delete;

  std::mutex& Mutex() { return mutex_; }
  // Callers hold Mutex().
  std::vector<uint8_t>& Bytes() { return bytes_; }
  void MarkChanged() { changed_ = true; }

  // Hands the bytes to the sink if they changed since the last success; takes the mutex.
  HRESULT Flush();

 private:
  std::mutex mutex_;
  std::vector<uint8_t> bytes_;
  bool changed_ = false;
  std::unique_ptr<StreamSink> sink_;
};

}  // namespace comrt
