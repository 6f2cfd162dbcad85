# The Windows build (mingw-w64, see scripts/windows.sh): the window-free core
# with its Windows files, and its tests, which CTest runs under Wine. There is
# no Windows backend yet, so no program is built.
enable_language(C)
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
endif()
