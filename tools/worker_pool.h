// Hands the items of a batch to a few threads. Each thread enters the component runtime, makes
// its own worker (its exporter, its pixel buffer) and takes items until none is left or the
// pool is stopped.
#pragma once

#include <atomic>
#include <cstddef>
#include <functional>

namespace cli {

class WorkerPool {
 public:
  using Worker = std::function<void(size_t item)>;
  using MakeWorker = std::function<Worker()>;

  // Runs items 0..count-1 on up to threads threads, the calling one among them; returns when
  // every thread is done. A thread the system refuses to start leaves its share to the others.
  void Run(size_t count, unsigned threads, const MakeWorker& make);
  // No further item starts; those under way finish.
  void Stop() { stopped_ = true; }
  bool Stopped() const { return stopped_; }

 private:
  void Serve(size_t count, const MakeWorker& make);

  std::atomic<size_t> next_{0};
  std::atomic<bool> stopped_{false};
};

}  // namespace cli
