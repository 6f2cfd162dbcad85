# The Windows build (mingw-w64, see scripts/windows.sh): the core with its
# Windows files, the Win32 backend (src/win32, no web view) and the program
# kestrovane.exe, and their tests, which CTest runs under Wine: those labelled
# "display" need an X display (scripts/windows.sh gives them Xvfb).
enable_language(C)
enable_language(RC)
find_package(Threads REQUIRED)
# Self-contained executables: Wine finds no mingw runtime libraries of its own.
add_link_options(-static)

set(KESTROVANE_EMBED_TOOL "" CACHE FILEPATH "the Linux build's kestrovane_embed (it runs here)")
set(KESTROVANE_BROTLI_SOURCE "" CACHE PATH "brotli's source tree (Debian's source package)")
set(KESTROVANE_JSON_INCLUDE "/usr/include/nlohmann" CACHE PATH "nlohmann/json's header folder")
set(KESTROVANE_GTEST_SOURCE "/usr/src/googletest" CACHE PATH "GoogleTest's sources (Debian's googletest)")
foreach(needed KESTROVANE_EMBED_TOOL KESTROVANE_BROTLI_SOURCE)
  if(NOT EXISTS "${${needed}}")
    message(FATAL_ERROR "${needed} is not set or does not exist; scripts/windows.sh sets it.")
  endif()
endforeach()

# nlohmann/json is header-only; only its own folder is taken from the build
# machine's headers, never the rest of /usr/include.
file(COPY "${KESTROVANE_JSON_INCLUDE}" DESTINATION "${CMAKE_BINARY_DIR}/json-include")
add_library(kestrovane_json INTERFACE)
target_include_directories(kestrovane_json SYSTEM INTERFACE "${CMAKE_BINARY_DIR}/json-include")

# brotli's C library, decoder and encoder (the tests compress their samples).
file(GLOB KESTROVANE_BROTLI_C
  "${KESTROVANE_BROTLI_SOURCE}/c/common/*.c"
  "${KESTROVANE_BROTLI_SOURCE}/c/dec/*.c"
  "${KESTROVANE_BROTLI_SOURCE}/c/enc/*.c")
add_library(kestrovane_brotli STATIC ${KESTROVANE_BROTLI_C})
target_include_directories(kestrovane_brotli SYSTEM PUBLIC "${KESTROVANE_BROTLI_SOURCE}/c/include")
target_compile_options(kestrovane_brotli PRIVATE -w)

add_library(kestrovane_core STATIC ${KESTROVANE_CORE_SOURCES}
  src/core/bulk_share_windows.cpp
  src/core/file_ops_windows.cpp
  src/core/shared_bytes_windows.cpp
  src/core/windows_paths.cpp)
target_include_directories(kestrovane_core PUBLIC src)
target_compile_definitions(kestrovane_core PUBLIC UNICODE _UNICODE WIN32_LEAN_AND_MEAN NOMINMAX
  _WIN32_WINNT=0x0A00)
target_link_libraries(kestrovane_core PUBLIC kestrovane_json Threads::Threads
  PRIVATE kestrovane_brotli)

add_library(kestrovane_testing STATIC ${KESTROVANE_TESTING_SOURCES})
target_link_libraries(kestrovane_testing PUBLIC kestrovane_core)

# The system services of the Windows backend that need no window.
add_library(kestrovane_win32_services STATIC src/win32/known_folders.cpp)
target_link_libraries(kestrovane_win32_services PUBLIC kestrovane_core shell32 ole32 uuid)

# The page files, compressed and embedded by the build machine's own tool.
set(KESTROVANE_ICON "${CMAKE_SOURCE_DIR}/src/main/icon32.png")
set(KESTROVANE_EMBEDDED "${CMAKE_BINARY_DIR}/generated/embedded_pages.cpp")
add_custom_command(
  OUTPUT "${KESTROVANE_EMBEDDED}"
  COMMAND "${KESTROVANE_EMBED_TOOL}" "${KESTROVANE_DIST}" "${KESTROVANE_ICON}" "${KESTROVANE_EMBEDDED}"
  DEPENDS "${KESTROVANE_EMBED_TOOL}" ${KESTROVANE_PAGE_FILES} "${KESTROVANE_ICON}"
  COMMENT "Compressing and embedding the page files of ${KESTROVANE_DIST}"
  VERBATIM)
add_library(kestrovane_pages STATIC "${KESTROVANE_EMBEDDED}")
target_include_directories(kestrovane_pages PUBLIC src)
target_compile_options(kestrovane_pages PRIVATE -w)

set(KESTROVANE_BACKEND "win32")
include("${CMAKE_SOURCE_DIR}/src/${KESTROVANE_BACKEND}/backend.cmake")
# A windowed program: no console.
add_executable(kestrovane WIN32
  src/main/main.cpp
  src/main/host_config.cpp
  src/main/setup.cpp
  "${KESTROVANE_PROGRAM_RESOURCES}")
target_link_libraries(kestrovane PRIVATE kestrovane_backend kestrovane_core kestrovane_testing
  kestrovane_pages)

include(CTest)
if(BUILD_TESTING)
  set(gtest_disable_pthreads OFF)
  add_subdirectory("${KESTROVANE_GTEST_SOURCE}" googletest EXCLUDE_FROM_ALL)
  add_executable(kestrovane_core_tests ${KESTROVANE_PORTABLE_TESTS}
    tests/host/windows/file_ops_windows_test.cpp
    tests/host/windows/page_files_windows_test.cpp
    tests/host/windows/windows_paths_test.cpp
    src/main/host_config.cpp)
  target_include_directories(kestrovane_core_tests PRIVATE tests/host)
  target_link_libraries(kestrovane_core_tests PRIVATE kestrovane_core kestrovane_win32_services
    kestrovane_pages kestrovane_brotli gtest_main)
  # The tests run under Wine, which shows the build machine's root as drive Z:.
  target_compile_definitions(kestrovane_core_tests PRIVATE
    KESTROVANE_DIST_DIR="Z:${KESTROVANE_DIST}" KESTROVANE_SOURCE_DIR="Z:${CMAKE_SOURCE_DIR}")
  # One Wine start for the whole executable: a start per test would take most of the time.
  add_test(NAME kestrovane_core_tests_windows COMMAND kestrovane_core_tests --gtest_brief=1)

  # The backend's parts that need no window.
  add_executable(kestrovane_win32_tests tests/host/windows/win32_backend_test.cpp
    src/main/host_config.cpp)
  target_link_libraries(kestrovane_win32_tests PRIVATE kestrovane_backend gtest_main)
  add_test(NAME kestrovane_win32_tests COMMAND kestrovane_win32_tests --gtest_brief=1)

  # The window and the questions in this process, and the program itself,
  # started and closed from outside; they need a display.
  add_executable(kestrovane_window_tests tests/host/windows/main_window_test.cpp
    src/main/host_config.cpp
    "${KESTROVANE_PROGRAM_RESOURCES}")
  target_link_libraries(kestrovane_window_tests PRIVATE kestrovane_backend kestrovane_pages
    gtest_main)
  add_test(NAME kestrovane_window_tests COMMAND kestrovane_window_tests --gtest_brief=1)
  add_executable(kestrovane_program_probe tests/host/windows/program_probe.cpp)
  target_link_libraries(kestrovane_program_probe PRIVATE user32 shcore)
  target_link_options(kestrovane_program_probe PRIVATE -municode)
  add_test(NAME kestrovane_program COMMAND kestrovane_program_probe "Z:$<TARGET_FILE:kestrovane>")
  add_test(NAME kestrovane_program_x COMMAND bash
    "${CMAKE_SOURCE_DIR}/tests/host/windows/program_x_test.sh" "${CMAKE_CROSSCOMPILING_EMULATOR}"
    "$<TARGET_FILE:kestrovane>")
  set_tests_properties(kestrovane_window_tests kestrovane_program kestrovane_program_x
    PROPERTIES LABELS display)
endif()
