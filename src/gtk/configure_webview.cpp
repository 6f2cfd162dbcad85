// WebKitGTK's part of start-up: WebKitGTK binds no browser shortcuts over the
// page (Ctrl+P, Ctrl+F, F5 and the like reach the page's own listener), so
// what is left is its default context menu, which is switched off, and the
// developer tools, which stay available behind the page's Ctrl+Shift+I.
#include "core/shell.hpp"
#include "gtk/main_window.hpp"

namespace kv {

void configureWebView(PlatformWebView& webView) {
  WebKitSettings* settings = webView.view ? webkit_web_view_get_settings(webView.view) : nullptr;
  if (!settings) throw StartError("the web view has no settings");
  webkit_settings_set_enable_developer_extras(settings, TRUE);
  g_signal_connect(webView.view, "context-menu",
                   G_CALLBACK(+[](WebKitWebView*, WebKitContextMenu*, GdkEvent*,
                                  WebKitHitTestResult*) -> gboolean { return TRUE; }),
                   nullptr);
}

}  // namespace kv
