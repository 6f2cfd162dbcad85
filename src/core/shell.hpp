#pragma once
// The small interface between the program's own start-up code (src/main) and
// a web-view backend (one folder under src/, picked in CMake). A backend
// implements runShell and configureWebView; inside runShell it builds its
// window and ports and hands them to the neutral host (core/host.hpp), which
// does everything that is the same on every system.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>

#include "core/host_config.hpp"
#include "core/page_files.hpp"
#include "core/platform.hpp"

namespace kv {

// The backend's own web-view object (defined by each backend).
struct PlatformWebView;

// A handle to a window that any thread may hold.
class ShellWindow {
 public:
  virtual ~ShellWindow() = default;
  virtual std::string label() const = 0;
  // Posts one focus request to the main thread's event loop; callable from any thread.
  virtual void requestFocus() = 0;
  // Runs `configure` with the window's web view; on the main thread it runs
  // at once, and a StartError it throws comes out of this call. From another
  // thread it is posted to the main thread, where a StartError it throws ends
  // the event loop and comes out of runShell.
  virtual void withWebView(const std::function<void(PlatformWebView&)>& configure) = 0;
};

class ShellApp {
 public:
  virtual ~ShellApp() = default;
  virtual std::shared_ptr<ShellWindow> window(std::string_view label) = 0;
};

// A failed start-up: the program reports its text and ends with exit status 101.
struct StartError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Stand-ins for the backend's dialogs and system opener while the test switch
// is on (see core/host.hpp); src/testing/ makes the desktop tests' scripted ones.
struct TestStandIns {
  std::unique_ptr<Dialogs> dialogs;
  std::unique_ptr<SystemOpener> opener;
};
// Makes them from the switch's folder; `realDialogs` answers what the script leaves open.
using MakeTestStandIns = TestStandIns (*)(const std::string& folder, Dialogs& realDialogs);

struct ShellContext {
  const HostConfig& config;
  PageSet pages;
  std::span<const std::uint8_t> windowIconPng;
  // None: the test switch is not read, the program always uses the real parts.
  MakeTestStandIns testStandIns = nullptr;
};

// Returns an error text to fail start-up, or nothing.
using SetupCallback = std::function<std::optional<std::string>(ShellApp&)>;

// Creates the window, calls `setup` on the main thread, then runs the event
// loop until the window is gone. Throws StartError when start-up fails.
void runShell(const ShellContext& ctx, const SetupCallback& setup);

// Keeps the web view's own key bindings and context menu from acting over the
// page's keys. Each backend implements it for its web view; it throws
// StartError when the web view's settings cannot be had.
void configureWebView(PlatformWebView& webView);

}  // namespace kv
