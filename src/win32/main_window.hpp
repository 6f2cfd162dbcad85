#pragma once
// The window "main": its class, size and place, icon, the close request,
// focus, title and the window queries. The web view that would fill its
// client area is not part of this build; the area shows the page's ground
// colour.
#include <windows.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>

#include "core/events.hpp"
#include "core/host_config.hpp"
#include "core/platform.hpp"
#include "core/shell.hpp"

namespace kv {
// The backend's web-view object handed to configureWebView.
struct PlatformWebView {
  HWND window;
};
}  // namespace kv

namespace kv::win32 {

inline constexpr const wchar_t* kMainWindowClass = L"KestrovaneWindow";

// Logical pixels to the device pixels of a display with `dpi` dots per inch.
int devicePixels(int logical, UINT dpi);
// The outer size of a window with this style whose client area is `width` by `height` device
// pixels.
SIZE outerSize(int width, int height, DWORD style, UINT dpi);
// The top-left corner that centres `size` in `area`.
POINT centredIn(const RECT& area, SIZE size);

class MainWindow final : public WindowPort {
 public:
  // Creates the window, hidden, at its configured size centred on the
  // primary display. Throws StartError.
  MainWindow(const WindowConfig& config, std::span<const std::uint8_t> iconPng);
  MainWindow(const MainWindow&) = delete;
  MainWindow& operator=(const MainWindow&) = delete;
  MainWindow(MainWindow&&) = delete;
  MainWindow& operator=(MainWindow&&) = delete;
  ~MainWindow() override;

  // Hands the user's close requests to `events` from now on, shows the
  // window and gives it the keyboard focus.
  void start(EventHub& events);

  HWND handle() const { return window_; }
  bool alive() const { return window_ != nullptr; }

  Json query(std::string_view name) override;
  void setTitle(const std::string& title) override;
  void focus() override;
  void close() override;
  void toggleDevtools() override;
  void emitToPage(const std::string& detail) override;

 private:
  static LRESULT CALLBACK windowProc(HWND window, UINT message, WPARAM w, LPARAM l);
  LRESULT handle(HWND window, UINT message, WPARAM w, LPARAM l);
  void onClose();

  WindowConfig config_;
  HICON icon_ = nullptr;
  HICON smallIcon_ = nullptr;
  HWND window_ = nullptr;
  EventHub* events_ = nullptr;
};

// A handle to the window "main" that the focus worker may hold.
class MainWindowHandle final : public ShellWindow {
 public:
  explicit MainWindowHandle(std::weak_ptr<MainWindow> window) : window_(std::move(window)) {}
  std::string label() const override { return "main"; }
  void requestFocus() override;
  // There is no web view to configure: nothing is called.
  void withWebView(const std::function<void(PlatformWebView&)>& configure) override;

 private:
  std::weak_ptr<MainWindow> window_;
};

}  // namespace kv::win32
