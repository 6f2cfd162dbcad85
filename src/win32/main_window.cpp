/*
 * Creates and drives the top-level window. The constructor registers the class, sizes the client
 * area from logical pixels at the primary display's DPI and creates the window hidden; start shows
 * it and routes close requests to the event hub. The static window procedure finds the object
 * through GWLP_USERDATA, which is set at WM_NCCREATE and cleared in the destructor, and handle
 * reacts to sizing, DPI, close and destroy messages. query answers window questions from the live
 * window state, and MainWindowHandle posts focus requests to the main thread.
 */
#include "win32/main_window.hpp"

#include <shellscalingapi.h>

#include <thread>
#include <utility>

#include "core/windows_paths.hpp"
#include "win32/main_thread.hpp"

namespace kv::win32 {
namespace {

constexpr COLORREF kGroundColour = RGB(0x1a, 0x1a, 0x1a);  // the page's own background
constexpr UINT kLogicalDpi = USER_DEFAULT_SCREEN_DPI;  // 96: one logical pixel is one device pixel

DWORD windowStyle(const WindowConfig& config) {
  DWORD style = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_CLIPCHILDREN;
  // Without decorations the popup style replaces the caption and system menu, but the frame and
  // boxes below may still be added.
  if (!config.decorations) style = WS_POPUP | WS_CLIPCHILDREN;
  if (config.resizable) style |= WS_THICKFRAME;
  // A maximize box is only added together with a resizable frame.
  if (config.resizable && config.maximizable) style |= WS_MAXIMIZEBOX;
  if (config.minimizable) style |= WS_MINIMIZEBOX;
  return style;
}

// Registered once per process, with the page's ground colour as the background.
void registerClass(WNDPROC procedure) {
  WNDCLASSEXW type{};
  // An existing class is reused with its procedure and brush, so a later window does not fail on
  // the same class name.
  if (::GetClassInfoExW(::GetModuleHandleW(nullptr), kMainWindowClass, &type)) return;
  type.cbSize = sizeof(type);
  type.style = CS_HREDRAW | CS_VREDRAW;
  type.lpfnWndProc = procedure;
  type.hInstance = ::GetModuleHandleW(nullptr);
  type.hCursor = ::LoadCursorW(nullptr, IDC_ARROW);
  type.hbrBackground = ::CreateSolidBrush(kGroundColour);
  type.lpszClassName = kMainWindowClass;
  if (!::RegisterClassExW(&type)) throw StartError("the window class cannot be registered");
}

// The icon from the embedded PNG picture: Windows reads PNG-compressed icon
// images (as in .ico files) directly.
HICON iconFromPng(std::span<const std::uint8_t> png, int size) {
  // 0x00030000 is the format version CreateIconFromResourceEx requires. The picture is rendered at
  // the square size asked for, here the system's large and small icon sizes.
  HICON icon =
      ::CreateIconFromResourceEx(const_cast<PBYTE>(png.data()), static_cast<DWORD>(png.size()),
                                 TRUE, 0x00030000, size, size, LR_DEFAULTCOLOR);
  if (!icon) throw StartError("the embedded window icon cannot be read");
  return icon;
}

Json pointJson(LONG x, LONG y) {
  return {{"x", x}, {"y", y}};
}
Json sizeJson(LONG width, LONG height) {
  return {{"width", width}, {"height", height}};
}

Json monitorJson(HMONITOR monitor) {
  MONITORINFOEXW info{};
  info.cbSize = sizeof(info);
  // No monitor, or one the system cannot describe, becomes a JSON null.
  if (!monitor || !::GetMonitorInfoW(monitor, &info)) return nullptr;
  UINT dpiX = kLogicalDpi;
  UINT dpiY = kLogicalDpi;
  // Only the horizontal DPI is used, and a failure falls back to a factor of 1.0. For example, 144
  // DPI gives a scaleFactor of 1.5.
  if (FAILED(::GetDpiForMonitor(monitor, MDT_EFFECTIVE_DPI, &dpiX, &dpiY))) dpiX = kLogicalDpi;
  const RECT& r = info.rcMonitor;
  return {{"name", narrowText(info.szDevice)},
          {"position", pointJson(r.left, r.top)},
          {"size", sizeJson(r.right - r.left, r.bottom - r.top)},
          {"scaleFactor", static_cast<double>(dpiX) / kLogicalDpi}};
}

BOOL CALLBACK addMonitor(HMONITOR monitor, HDC, LPRECT, LPARAM list) {
  reinterpret_cast<Json*>(list)->push_back(monitorJson(monitor));
  // Returning TRUE continues the enumeration, so every display is appended to the list.
  return TRUE;
}

// The system's light or dark setting for programs.
Json systemTheme() {
  DWORD light = 1;
  DWORD size = sizeof(light);
  ::RegGetValueW(HKEY_CURRENT_USER,
                 L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize",
                 L"AppsUseLightTheme", RRF_RT_REG_DWORD, nullptr, &light, &size);
  // If the value cannot be read, light keeps its 1 and the answer is "light"; only an explicit 0
  // means dark.
  return light == 0 ? "dark" : "light";
}

}  // namespace

int devicePixels(int logical, UINT dpi) {
  // MulDiv rounds the product to the nearest integer: 800 logical pixels give 1200 at 144 DPI and
  // 1000 at 120 DPI.
  return ::MulDiv(logical, static_cast<int>(dpi), kLogicalDpi);
}

SIZE outerSize(int width, int height, DWORD style, UINT dpi) {
  // The frame and caption of `style` at that DPI are added around this rectangle, with no menu bar
  // and no extended style.
  RECT r{0, 0, width, height};
  ::AdjustWindowRectExForDpi(&r, style, FALSE, 0, dpi);
  return {r.right - r.left, r.bottom - r.top};
}

POINT centredIn(const RECT& area, SIZE size) {
  // For example, a window 1280 wide in a work area from 0 to 1920 starts at 320. A window larger
  // than the area gets a negative offset.
  return {area.left + (area.right - area.left - size.cx) / 2,
          area.top + (area.bottom - area.top - size.cy) / 2};
}

// The icons are made in the initializer list, before the class is registered, so an unreadable
// picture throws before any window exists.
MainWindow::MainWindow(const WindowConfig& config, std::span<const std::uint8_t> iconPng)
    : config_(config),
      icon_(iconFromPng(iconPng, ::GetSystemMetrics(SM_CXICON))),
      smallIcon_(iconFromPng(iconPng, ::GetSystemMetrics(SM_CXSMICON))) {
  registerClass(windowProc);
  const DWORD style = windowStyle(config);
  // Placed on the primary display, centred in its work area (the screen less the taskbar).
  const HMONITOR primary = ::MonitorFromPoint({0, 0}, MONITOR_DEFAULTTOPRIMARY);
  MONITORINFO monitor{};
  monitor.cbSize = sizeof(monitor);
  ::GetMonitorInfoW(primary, &monitor);
  UINT dpi = kLogicalDpi;
  UINT dpiY = kLogicalDpi;
  // On failure the DPI stays 96, so the sizes stay in logical pixels.
  if (FAILED(::GetDpiForMonitor(primary, MDT_EFFECTIVE_DPI, &dpi, &dpiY))) dpi = kLogicalDpi;
  const SIZE size =
      outerSize(devicePixels(config.width, dpi), devicePixels(config.height, dpi), style, dpi);
  // Without centring, Windows picks the position.
  const POINT at =
      config.centered ? centredIn(monitor.rcWork, size) : POINT{CW_USEDEFAULT, CW_USEDEFAULT};
  DWORD extended = 0;
  if (config.alwaysOnTop) extended |= WS_EX_TOPMOST;
  // A tool window gets no taskbar button.
  if (config.skipTaskbar) extended |= WS_EX_TOOLWINDOW;
  // WS_VISIBLE is not in the style, so the window stays hidden until start. `this` is passed to
  // the procedure at WM_NCCREATE.
  window_ = ::CreateWindowExW(extended, kMainWindowClass, widePath(config.title).c_str(), style,
                              at.x, at.y, size.cx, size.cy, nullptr, nullptr,
                              ::GetModuleHandleW(nullptr), this);
  if (!window_) throw StartError("the window `" + config.label + "` cannot be created");
  // Greying SC_CLOSE in the system menu also disables the caption's close button.
  if (!config.closable) {
    ::EnableMenuItem(::GetSystemMenu(window_, FALSE), SC_CLOSE, MF_BYCOMMAND | MF_GRAYED);
  }
  ::SendMessageW(window_, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(icon_));
  ::SendMessageW(window_, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(smallIcon_));
}

MainWindow::~MainWindow() {
  // Clearing the pointer first sends the destruction messages to DefWindowProcW. handle then never
  // runs on a half-destroyed object, and WM_DESTROY posts no quit message.
  if (window_) {
    ::SetWindowLongPtrW(window_, GWLP_USERDATA, 0);
    ::DestroyWindow(std::exchange(window_, nullptr));
  }
  ::DestroyIcon(icon_);
  ::DestroyIcon(smallIcon_);
}

void MainWindow::start(EventHub& events) {
  // Set before the window is shown, so the first close request already reaches the hub.
  events_ = &events;
  if (!window_) return;
  if (config_.visible) ::ShowWindow(window_, config_.maximized ? SW_SHOWMAXIMIZED : SW_SHOW);
  ::UpdateWindow(window_);
  if (config_.focused) focus();
}

LRESULT CALLBACK MainWindow::windowProc(HWND window, UINT message, WPARAM w, LPARAM l) {
  if (message == WM_NCCREATE) {
    // The first message that carries the object; earlier ones get the defaults.
    auto* self = static_cast<MainWindow*>(reinterpret_cast<CREATESTRUCTW*>(l)->lpCreateParams);
    // Stored here so that handle, and the methods it calls, see the window during the rest of
    // CreateWindowExW, before that call returns.
    self->window_ = window;
    ::SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
  }
  auto* self = reinterpret_cast<MainWindow*>(::GetWindowLongPtrW(window, GWLP_USERDATA));
  return self ? self->handle(window, message, w, l) : ::DefWindowProcW(window, message, w, l);
}

LRESULT MainWindow::handle(HWND window, UINT message, WPARAM w, LPARAM l) {
  switch (message) {
    case WM_GETMINMAXINFO: {
      // The minimum is one of the client area; the window's frame comes on top.
      const UINT dpi = ::GetDpiForWindow(window);
      auto* limits = reinterpret_cast<MINMAXINFO*>(l);
      // The DPI is read per message, so after a move to another display the minimum follows that
      // display's DPI.
      const SIZE least = outerSize(devicePixels(config_.minWidth, dpi),
                                   devicePixels(config_.minHeight, dpi), windowStyle(config_), dpi);
      limits->ptMinTrackSize = {least.cx, least.cy};
      return 0;
    }
    case WM_DPICHANGED: {
      // Adopts the rectangle Windows suggests for the new DPI and keeps the z-order and activation
      // unchanged.
      const auto* suggested = reinterpret_cast<const RECT*>(l);
      ::SetWindowPos(window, nullptr, suggested->left, suggested->top,
                     suggested->right - suggested->left, suggested->bottom - suggested->top,
                     SWP_NOZORDER | SWP_NOACTIVATE);
      return 0;
    }
    case WM_CLOSE:
      // Returned without DefWindowProcW, which would destroy the window; onClose decides instead.
      onClose();
      return 0;
    case WM_DESTROY:
      // Cleared so that alive() turns false and every method that checks window_ does nothing from
      // now on. The quit message ends the message loop.
      window_ = nullptr;
      ::PostQuitMessage(0);
      return 0;
    default:
      return ::DefWindowProcW(window, message, w, l);
  }
}

// Before start, events_ is null and the window is destroyed at once.
void MainWindow::onClose() {
  // While the page listens for the close request, it decides; the window stays.
  if (events_ && events_->handleCloseRequest(config_.label)) return;
  ::DestroyWindow(window_);
}

void MainWindow::setTitle(const std::string& title) {
  if (window_) ::SetWindowTextW(window_, widePath(title).c_str());
}

void MainWindow::focus() {
  if (!window_) return;
  // A minimized window is restored before it is brought forward.
  if (::IsIconic(window_)) ::ShowWindow(window_, SW_RESTORE);
  ::SetForegroundWindow(window_);
  ::SetFocus(window_);
}

void MainWindow::close() {
  if (window_) ::DestroyWindow(window_);  // no WM_CLOSE: no close request follows
}

// The developer tools are the web view's; without one there is nothing to show.
void MainWindow::toggleDevtools() {}

// The page would get the event through the web view; without one it goes nowhere.
void MainWindow::emitToPage(const std::string&) {}

Json MainWindow::query(std::string_view name) {
  if (!window_) throw std::runtime_error("the window is gone");
  // All the state is read once, before the name is matched, whichever name is asked for.
  const LONG_PTR style = ::GetWindowLongPtrW(window_, GWL_STYLE);
  RECT outer{};
  ::GetWindowRect(window_, &outer);
  RECT inner{};
  ::GetClientRect(window_, &inner);
  POINT origin{0, 0};
  ::ClientToScreen(window_, &origin);
  const HMONITOR monitor = ::MonitorFromWindow(window_, MONITOR_DEFAULTTONEAREST);
  if (name == "scaleFactor") return static_cast<double>(::GetDpiForWindow(window_)) / kLogicalDpi;
  if (name == "innerPosition") return pointJson(origin.x, origin.y);
  if (name == "outerPosition") return pointJson(outer.left, outer.top);
  // The client rectangle starts at 0,0, so its right and bottom are the width and height.
  if (name == "innerSize") return sizeJson(inner.right, inner.bottom);
  if (name == "outerSize") return sizeJson(outer.right - outer.left, outer.bottom - outer.top);
  if (name == "isFullscreen") {
    MONITORINFO info{};
    info.cbSize = sizeof(info);
    // Counts as full screen only without a caption and with the outer rectangle covering the whole
    // monitor, taskbar included.
    return (style & WS_CAPTION) == 0 && ::GetMonitorInfoW(monitor, &info) &&
           ::EqualRect(&outer, &info.rcMonitor);
  }
  if (name == "isMinimized") return ::IsIconic(window_) != FALSE;
  if (name == "isMaximized") return ::IsZoomed(window_) != FALSE;
  if (name == "isFocused") return ::GetForegroundWindow() == window_;
  if (name == "isDecorated") return (style & WS_CAPTION) == WS_CAPTION;
  if (name == "isResizable") return (style & WS_THICKFRAME) != 0;
  if (name == "isMaximizable") return (style & WS_MAXIMIZEBOX) != 0;
  if (name == "isMinimizable") return (style & WS_MINIMIZEBOX) != 0;
  if (name == "isClosable") return config_.closable;
  if (name == "isVisible") return ::IsWindowVisible(window_) != FALSE;
  if (name == "title") {
    // Leaves room for the terminating null, and the string is then cut to the number of characters
    // actually copied.
    std::wstring title(static_cast<std::size_t>(::GetWindowTextLengthW(window_)) + 1, L'\0');
    title.resize(static_cast<std::size_t>(
        ::GetWindowTextW(window_, title.data(), static_cast<int>(title.size()))));
    return narrowText(title);
  }
  if (name == "currentMonitor") return monitorJson(monitor);
  if (name == "primaryMonitor") {
    return monitorJson(::MonitorFromPoint({0, 0}, MONITOR_DEFAULTTOPRIMARY));
  }
  if (name == "availableMonitors") {
    Json list = Json::array();
    ::EnumDisplayMonitors(nullptr, nullptr, addMonitor, reinterpret_cast<LPARAM>(&list));
    return list;
  }
  // Every name not matched above gets the theme answer, not only "theme".
  return systemTheme();  // "theme"
}

void MainWindowHandle::requestFocus() {
  // The caller may be on another thread, so the focus runs as a main-thread task. The weak pointer
  // skips the task when the window is gone by then.
  Win32MainThread::instance().post([window = window_] {
    if (auto w = window.lock()) w->focus();
  });
}

void MainWindowHandle::withWebView(const std::function<void(PlatformWebView&)>&) {}

}  // namespace kv::win32
