// Start-up of the Windows backend: COM for the main thread, the window
// "main", the close request, then the program's set-up callback and the
// message loop. The web view and the page's bridge are not part of this
// build (docs/windows.md): the window shows no page.
#include <windows.h>
//
#include <objbase.h>

#include <memory>

#include "core/events.hpp"
#include "core/shell.hpp"
#include "win32/main_thread.hpp"
#include "win32/main_window.hpp"

namespace kv {
namespace {

// COM for the main thread, single-threaded as the shell's dialogs want it.
class ComApartment {
 public:
  ComApartment() {
    if (FAILED(::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE))) {
      throw StartError("COM cannot be initialised for the main thread");
    }
  }
  ComApartment(const ComApartment&) = delete;
  ComApartment& operator=(const ComApartment&) = delete;
  ComApartment(ComApartment&&) = delete;
  ComApartment& operator=(ComApartment&&) = delete;
  ~ComApartment() { ::CoUninitialize(); }
};

class Win32App final : public ShellApp {
 public:
  explicit Win32App(std::shared_ptr<win32::MainWindow> main) : main_(std::move(main)) {}
  std::shared_ptr<ShellWindow> window(std::string_view label) override {
    if (label != "main") return nullptr;
    return std::make_shared<win32::MainWindowHandle>(main_);
  }

 private:
  std::shared_ptr<win32::MainWindow> main_;
};

void runMessageLoop() {
  MSG message;
  while (::GetMessageW(&message, nullptr, 0, 0) > 0) {
    ::TranslateMessage(&message);
    ::DispatchMessageW(&message);
  }
}

}  // namespace

void runShell(const ShellContext& ctx, const SetupCallback& setup) {
  const ComApartment com;
  win32::Win32MainThread::instance();  // records the main thread
  auto window = std::make_shared<win32::MainWindow>(ctx.config.window, ctx.windowIconPng);
  EventHub events([w = window.get()](const std::string& detail) { w->emitToPage(detail); });
  window->start(events);
  Win32App app(window);
  if (auto error = setup(app)) throw StartError(*error);
  runMessageLoop();
  win32::Win32MainThread::instance().rethrowFailure();
}

}  // namespace kv
