#pragma once
// Tasks for the main thread, posted from any thread. They wait in a queue and
// a message to a message-only window wakes the main thread's loop, which
// runs them in order; modal loops (the dialogs, the questions) dispatch that
// message too, so no task waits for a dialog to close.
#include <windows.h>

#include <deque>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>

#include "core/platform.hpp"

namespace kv::win32 {

class Win32MainThread final : public MainThread {
 public:
  // The first call, made by the main thread at start-up, records that thread
  // and creates its message-only window.
  static Win32MainThread& instance();
  void post(std::function<void()> task) override;
  std::thread::id threadId() const { return thread_; }
  // A task that threw ended the message loop (nothing may leave a window
  // procedure); its exception comes out here, once the loop has ended.
  void rethrowFailure();

 private:
  Win32MainThread();
  static LRESULT CALLBACK windowProc(HWND window, UINT message, WPARAM w, LPARAM l);
  void runQueued();

  std::thread::id thread_ = std::this_thread::get_id();
  HWND window_ = nullptr;
  std::mutex mutex_;
  std::deque<std::function<void()>> tasks_;
  std::exception_ptr failure_;
};

}  // namespace kv::win32
