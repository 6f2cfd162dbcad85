# The Windows backend (Win32, cross-built with mingw-w64): the window, the
# close request, focus, the shell's file dialogs, the questions and the
# opener. There is no web view (docs/windows.md), so the window shows no page.
add_library(kestrovane_backend STATIC
  src/win32/configure_webview.cpp
  src/win32/dialogs.cpp
  src/win32/main_thread.cpp
  src/win32/main_window.cpp
  src/win32/opener.cpp
  src/win32/run_shell.cpp)
target_include_directories(kestrovane_backend PUBLIC src)
target_link_libraries(kestrovane_backend PUBLIC kestrovane_core kestrovane_win32_services
  comctl32 shcore ole32 uuid shell32 user32 gdi32 advapi32)

# The executable's resources: file icon, version block, manifest.
string(REPLACE "." "," KESTROVANE_VERSION_COMMAS "${PROJECT_VERSION}.0")
set(KESTROVANE_FILE_VERSION "${PROJECT_VERSION}.0")
set(KESTROVANE_FILE_ICON "${CMAKE_SOURCE_DIR}/page/public/favicon.ico")
set(KESTROVANE_MANIFEST "${CMAKE_BINARY_DIR}/generated/kestrovane.manifest")
configure_file(src/win32/kestrovane.manifest "${KESTROVANE_MANIFEST}" @ONLY)
configure_file(src/win32/kestrovane.rc.in "${CMAKE_BINARY_DIR}/generated/kestrovane.rc" @ONLY)
set(KESTROVANE_PROGRAM_RESOURCES "${CMAKE_BINARY_DIR}/generated/kestrovane.rc")
