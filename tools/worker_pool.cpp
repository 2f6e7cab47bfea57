/*
 * Threads draw item numbers from the shared counter next_, which is never reset, so a pool serves
 * one batch.
 */
#include "tools/worker_pool.h"

#include <algorithm>
#include <system_error>
#include <thread>
#include <vector>

#include "comrt/com.h"

namespace cli {

void WorkerPool::Serve(size_t count, const MakeWorker& make) {
  CoInitializeEx(nullptr, COINIT_MULTITHREADED);
  {
    // The inner block destroys the worker, and what it holds, before CoUninitialize.
    const Worker work = make();
    for (size_t i = next_++; i < count && !stopped_; i = next_++) work(i);
  }
  CoUninitialize();
}

void WorkerPool::Run(size_t count, unsigned threads, const MakeWorker& make) {
  const size_t wanted = std::min<size_t>(std::max(1u, threads), count);
  std::vector<std::thread> started;
  // Starts at 1 because the calling thread serves as well.
  for (size_t t = 1; t < wanted; ++t) {
    try {
      started.emplace_back([this, count, &make] { Serve(count, make); });
    } catch (const std::system_error&) {
      break;
    }
  }
  Serve(count, make);
  for (std::thread& thread : started) thread.join();
}

}  // namespace cli
