#pragma once
// The host's worker threads: each service request that touches the disk runs
// here as its own task, so the main thread keeps the window responsive. While
// every thread is busy, another is started (up to a limit), so that slow calls
// never hold up the quick ones.
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <stop_token>
#include <thread>
#include <vector>

namespace kv {

class WorkerPool {
 public:
  // A task is told through its token when the pool stops; long tasks check it.
  using Task = std::function<void(const std::stop_token&)>;

  explicit WorkerPool(unsigned threads = 4, unsigned maxThreads = 16);
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;
  WorkerPool(WorkerPool&&) = delete;
  WorkerPool& operator=(WorkerPool&&) = delete;
  ~WorkerPool();  // stop()

  void submit(Task task);
  // Drops the queued tasks, asks the running ones to stop and waits for them.
  // Later tasks are dropped unrun. Whatever the tasks use must outlive this call.
  void stop();
  unsigned threadCount();

 private:
  void startThread();  // with mutex_ held
  void run();

  const unsigned maxThreads_;
  std::stop_source stop_;
  std::mutex mutex_;
  std::condition_variable_any wake_;
  std::deque<Task> tasks_;
  std::vector<std::thread> threads_;
  unsigned idle_ = 0;
};

}  // namespace kv
