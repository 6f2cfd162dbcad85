/*
 * Runs tasks on the main thread. post may be called from any thread: it appends to a mutex-guarded
 * queue and posts one wake-up message to a message-only window, whose procedure drains the queue
 * on the main thread. A task that throws has its exception kept and asks the message loop to quit;
 * rethrowFailure raises that exception once the loop has ended.
 */
#include "win32/main_thread.hpp"

#include <utility>

#include "core/shell.hpp"

namespace kv::win32 {
namespace {

constexpr const wchar_t* kClassName = L"KestrovaneMainThread";
constexpr UINT kRunQueued = WM_APP + 1;

}  // namespace

Win32MainThread& Win32MainThread::instance() {
  static Win32MainThread mainThread;
  return mainThread;
}

Win32MainThread::Win32MainThread() {
  WNDCLASSEXW type{};
  type.cbSize = sizeof(type);
  type.lpfnWndProc = windowProc;
  type.hInstance = ::GetModuleHandleW(nullptr);
  type.lpszClassName = kClassName;
  // Registering the same class twice fails; the single static object in instance() keeps this
  // constructor to one run.
  if (!::RegisterClassExW(&type)) throw StartError("the main thread's message window class");
  // The message-only window is never shown and only receives what is posted to it. The object's
  // pointer goes into its user data right after, and the procedure ignores the wake-up while that
  // pointer is null.
  window_ = ::CreateWindowExW(0, kClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                              type.hInstance, nullptr);
  if (!window_) throw StartError("the main thread's message window cannot be created");
  ::SetWindowLongPtrW(window_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
}

void Win32MainThread::post(std::function<void()> task) {
  bool wake = false;
  {
    const std::lock_guard lock(mutex_);
    // Only a push onto an empty queue posts a message; a message already pending will find the
    // later tasks.
    wake = tasks_.empty();
    tasks_.push_back(std::move(task));
  }
  // One wake-up message serves every task queued before it is handled.
  if (wake) ::PostMessageW(window_, kRunQueued, 0, 0);
}

void Win32MainThread::runQueued() {
  for (;;) {
    std::function<void()> task;
    {
      // One task is taken under the lock and run with the lock released, so a task may post
      // further tasks; those run in this same pass.
      const std::lock_guard lock(mutex_);
      if (tasks_.empty()) return;
      task = std::move(tasks_.front());
      tasks_.pop_front();
    }
    try {
      task();
    } catch (...) {
      // Only the first failure is kept. The tasks still queued run before the loop sees the quit
      // message.
      if (!failure_) failure_ = std::current_exception();
      ::PostQuitMessage(1);
    }
  }
}

void Win32MainThread::rethrowFailure() {
  if (auto failure = std::exchange(failure_, nullptr)) std::rethrow_exception(failure);
}

LRESULT CALLBACK Win32MainThread::windowProc(HWND window, UINT message, WPARAM w, LPARAM l) {
  if (message == kRunQueued) {
    auto* self = reinterpret_cast<Win32MainThread*>(::GetWindowLongPtrW(window, GWLP_USERDATA));
    if (self) self->runQueued();
    return 0;
  }
  return ::DefWindowProcW(window, message, w, l);
}

}  // namespace kv::win32
