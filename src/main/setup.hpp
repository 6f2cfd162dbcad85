#pragma once
// The program's own start-up code: the entry point, the start-up callback and
// the focus worker. The web-view callback, configureWebView, is the backend's
// (core/shell.hpp); a failed start comes back to startHost as StartError.
#include <memory>
#include <optional>
#include <string>

#include "core/shell.hpp"

namespace kv {

[[noreturn]] void startHost();
// Ends start-up: the reason goes to the error output, and the program exits with status 101.
[[noreturn]] void failStart(const std::string& reason);
// Hands configureWebView (the backend's, core/shell.hpp) to the window "main"
// and starts the focus worker.
std::optional<std::string> onSetup(ShellApp& app);
void focusMainWindowLater(const std::shared_ptr<ShellWindow>& window);

}  // namespace kv
