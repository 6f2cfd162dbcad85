#include "main/setup.hpp"

#include <chrono>
#include <cstdlib>
#include <iostream>
#include <thread>

#include "core/embedded_pages.hpp"

namespace kv {

void focusMainWindowLater(std::shared_ptr<ShellWindow> window) {
  std::this_thread::sleep_for(std::chrono::milliseconds(600));
  window->requestFocus();  // posted to the main loop; a failure changes nothing
}

std::optional<std::string> onSetup(ShellApp& app) {
  auto main = app.window("main");
  if (!main) return std::string("the window `main` does not exist");
  main->withWebView(configureWebView);
  std::thread(focusMainWindowLater, main).detach();
  return std::nullopt;
}

void startHost() {
  try {
    runShell({hostConfig(), embedded::pages(), embedded::windowIconPng()}, onSetup);
  } catch (const std::exception& e) {
    // A windowed program shows nothing: the text goes to the error output only.
    std::cerr << "error while running the KESTROVANE application: " << e.what() << std::endl;
    std::exit(101);
  }
  std::exit(0);
}

}  // namespace kv
