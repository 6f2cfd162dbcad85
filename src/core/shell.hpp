#pragma once
// The small interface between the program's own start-up code (src/main) and
// a web-view backend (one folder under src/, picked in CMake). A backend
// creates the window "main" from the configuration, serves the page files,
// carries the bridge, and runs the event loop.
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
  // Runs `configure` with the window's web view; on the main thread it runs at once.
  virtual void withWebView(const std::function<void(PlatformWebView&)>& configure) = 0;
};

class ShellApp {
 public:
  virtual ~ShellApp() = default;
  virtual std::shared_ptr<ShellWindow> window(std::string_view label) = 0;
};

struct StartError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

struct ShellContext {
  const HostConfig& config;
  PageSet pages;
  std::span<const std::uint8_t> windowIconPng;
};

// Returns an error text to fail start-up, or nothing.
using SetupCallback = std::function<std::optional<std::string>(ShellApp&)>;

// Creates the window, calls `setup` on the main thread, then runs the event
// loop until the window is gone. Throws StartError when start-up fails.
void runShell(const ShellContext& ctx, const SetupCallback& setup);

}  // namespace kv
