#pragma once
// The program's own start-up code: the entry point, the start-up callback, the
// web-view callback and the focus worker.
#include <memory>
#include <optional>
#include <string>

#include "core/shell.hpp"

namespace kv {

[[noreturn]] void startHost();
// Ends start-up: the reason goes to the error output, and the program exits with status 101.
[[noreturn]] void failStart(const std::string& reason);
std::optional<std::string> onSetup(ShellApp& app);
// Keeps the web view's own key bindings and context menu from acting over the
// page's keys. Each backend implements it for its web view (src/<backend>/).
void configureWebView(PlatformWebView& webView);
void focusMainWindowLater(const std::shared_ptr<ShellWindow>& window);

}  // namespace kv
