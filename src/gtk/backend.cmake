# The WebKitGTK backend (Linux): GTK 3 and WebKitGTK 4.1.
pkg_check_modules(WEBKITGTK REQUIRED IMPORTED_TARGET gtk+-3.0 webkit2gtk-4.1 gio-2.0)
add_library(kestrovane_backend STATIC
  src/gtk/configure_webview.cpp
  src/gtk/gtk_dialogs.cpp
  src/gtk/gtk_opener.cpp
  src/gtk/main_window.cpp
  src/gtk/relay.cpp
  src/gtk/run_shell.cpp)
target_include_directories(kestrovane_backend PUBLIC src)
target_link_libraries(kestrovane_backend PUBLIC kestrovane_core PkgConfig::WEBKITGTK)
