#pragma once
// The host's worker threads: each service request that touches the disk runs
// here as its own task, so the main thread keeps the window responsive.
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace kv {

class WorkerPool {
 public:
  explicit WorkerPool(unsigned threads = 4);
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;
  ~WorkerPool();  // finishes the queued tasks, then joins

  void submit(std::function<void()> task);

 private:
  void run(const std::stop_token& stop);

  std::mutex mutex_;
  std::condition_variable_any wake_;
  std::deque<std::function<void()>> tasks_;
  std::vector<std::jthread> threads_;
};

}  // namespace kv
