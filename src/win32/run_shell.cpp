// Start-up of the Windows backend, in the neutral host's order
// (core/host.hpp): COM for the main thread, the window "main", the host from
// the backend's ports, the close request, then the program's set-up callback
// and the message loop. The web view is not part of this build
// (docs/windows.md): the window shows no page, and nothing carries the page's
// bridge texts or scheme requests to the host.
#include <windows.h>
//
#include <objbase.h>

#include <memory>

#include "core/host.hpp"
#include "core/shell.hpp"
#include "win32/dialogs.hpp"
#include "win32/known_folders.hpp"
#include "win32/main_thread.hpp"
#include "win32/main_window.hpp"
#include "win32/opener.hpp"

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
  auto& mainThread = win32::Win32MainThread::instance();  // records the main thread
  // The key and the page's address are the web view's; there is none yet.
  const HostStart start = hostStart(ctx);
  auto window = std::make_shared<win32::MainWindow>(ctx.config.window, ctx.windowIconPng);
  win32::Win32Dialogs dialogs([w = std::weak_ptr(window)]() -> HWND {
    const auto win = w.lock();
    return win ? win->handle() : nullptr;
  });
  win32::ShellOpener opener;
  Host host(ctx, start,
            {.dialogs = dialogs,
             .opener = opener,
             .window = *window,
             .mainThread = mainThread,
             .folders = windowsSystemFolders()});
  window->start(host.events());
  Win32App app(window);
  if (auto error = setup(app)) throw StartError(*error);
  runMessageLoop();
  mainThread.rethrowFailure();
}

}  // namespace kv
