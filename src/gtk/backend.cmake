# The WebKitGTK backend (Linux): GTK 3 and WebKitGTK 4.1.
pkg_check_modules(WEBKITGTK REQUIRED IMPORTED_TARGET gtk+-3.0 webkit2gtk-4.1 gio-2.0)
add_library(kestrovane_backend STATIC
  src/gtk/bulk_messages.cpp
  src/gtk/configure_webview.cpp
  src/gtk/gtk_dialogs.cpp
  src/gtk/gtk_opener.cpp
  src/gtk/main_window.cpp
  src/gtk/relay.cpp
  src/gtk/run_shell.cpp)
target_include_directories(kestrovane_backend PUBLIC src)
target_link_libraries(kestrovane_backend PUBLIC kestrovane_core PkgConfig::WEBKITGTK)

# The web process's extension (loaded by WebKit from the "webext" folder beside
# the program): file contents between page and host as in-memory files.
pkg_check_modules(WEBKIT_EXTENSION REQUIRED IMPORTED_TARGET webkit2gtk-web-extension-4.1)
add_library(kestrovane_bulk MODULE src/webext/bulk_extension.cpp)
target_include_directories(kestrovane_bulk PRIVATE src)
target_link_libraries(kestrovane_bulk PRIVATE PkgConfig::WEBKIT_EXTENSION)
set_target_properties(kestrovane_bulk PROPERTIES
  LIBRARY_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/webext"
  CXX_VISIBILITY_PRESET hidden)
