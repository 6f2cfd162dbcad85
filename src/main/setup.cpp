#include "main/setup.hpp"

#include <chrono>
#include <cstdlib>
#include <iostream>
#include <thread>

#include "core/embedded_pages.hpp"
#include "testing/scripted_fakes.hpp"

namespace kv {

void focusMainWindowLater(const std::shared_ptr<ShellWindow>& window) {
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

void failStart(const std::string& reason) {
  // A windowed program shows nothing: the text goes to the error output only.
  std::cerr << "error while running the KESTROVANE application: " << reason << std::endl;
  std::exit(101);
}

void startHost() {
  try {
    // The program honours the test switch with the desktop tests' scripted stand-ins.
    runShell({hostConfig(), embedded::pages(), embedded::windowIconPng(), scriptedStandIns},
             onSetup);
  } catch (const std::exception& e) {
    failStart(e.what());
  }
  std::exit(0);
}

}  // namespace kv
