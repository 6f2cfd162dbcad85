// The web-view callback. With WebView2 it turns the browser's accelerator
// keys off (docs/windows.md); this build has no web view, and the window's
// handle never calls it.
#include "core/shell.hpp"
#include "win32/main_window.hpp"

namespace kv {

void configureWebView(PlatformWebView&) {}

}  // namespace kv
