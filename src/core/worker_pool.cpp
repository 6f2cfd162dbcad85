/*
 * Runs submitted tasks on a growing set of threads that share one queue guarded by mutex_. submit
 * queues a task and starts another thread when the queue outnumbers the idle threads; each run
 * loop counts itself idle while it waits, then takes the front task. stop requests the shared
 * stop, clears the queue and joins every thread.
 */
#include "core/worker_pool.hpp"

#include <algorithm>

namespace kv {

WorkerPool::WorkerPool(unsigned threads, unsigned maxThreads)
    : maxThreads_(std::max(threads, maxThreads)) {
  const std::lock_guard lock(mutex_);
  for (unsigned i = 0; i < threads; ++i) startThread();
}

WorkerPool::~WorkerPool() {
  stop();
}

void WorkerPool::startThread() {
  threads_.emplace_back([this] { run(); });
}

void WorkerPool::submit(Task task) {
  {
    const std::lock_guard lock(mutex_);
    if (stop_.stop_requested()) return;
    tasks_.push_back(std::move(task));
    // Example: with 4 threads all busy (idle_ 0), one queued task starts a fifth thread, and so on
    // up to maxThreads_.
    if (tasks_.size() > idle_ && threads_.size() < maxThreads_) startThread();
  }
  wake_.notify_one();
}

void WorkerPool::stop() {
  std::vector<std::thread> threads;
  {
    const std::lock_guard lock(mutex_);
    stop_.request_stop();
    tasks_.clear();
    threads.swap(threads_);
  }
  wake_.notify_all();
  for (auto& t : threads) {
    if (t.joinable()) t.join();
  }
}

unsigned WorkerPool::threadCount() {
  const std::lock_guard lock(mutex_);
  return static_cast<unsigned>(threads_.size());
}

void WorkerPool::run() {
  const std::stop_token stop = stop_.get_token();
  for (;;) {
    Task task;
    {
      std::unique_lock lock(mutex_);
      ++idle_;
      // The stop-token overload returns when a task arrives or a stop is requested; the check
      // below makes a stop win over any queued task.
      wake_.wait(lock, stop, [&] { return !tasks_.empty(); });
      --idle_;
      if (stop.stop_requested()) return;
      task = std::move(tasks_.front());
      tasks_.pop_front();
    }
    // Runs outside the lock, so other threads can take tasks while this one works.
    task(stop);
  }
}

}  // namespace kv
