// Starts kestrovane.exe (the path is the one argument), finds its window by
// class, title and size as any other program would, checks its place, frame
// and limits, then asks it to close as the close button does and checks that
// the program ends with status 0. Without a page nothing listens for the
// close request, so the window closes at once. Exits 1 on any failure.
// (Wine answers another process's WM_GETICON with nothing: program_x_test.sh
// reads the icon from the X window instead.)
#include <windows.h>
//
#include <shellscalingapi.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

namespace {

using namespace std::chrono_literals;

int failures = 0;

void check(bool ok, const char* what) {
  std::printf("%s %s\n", ok ? "ok  " : "FAIL", what);
  if (!ok) ++failures;
}

struct Found {
  DWORD process;
  HWND window = nullptr;
};

BOOL CALLBACK findMain(HWND window, LPARAM data) {
  auto* found = reinterpret_cast<Found*>(data);
  DWORD process = 0;
  ::GetWindowThreadProcessId(window, &process);
  wchar_t title[64] = {};
  wchar_t type[64] = {};
  ::GetWindowTextW(window, title, 64);
  ::GetClassNameW(window, type, 64);
  if (process == found->process && std::wstring(title) == L"KESTROVANE" &&
      std::wstring(type) == L"KestrovaneWindow" && ::IsWindowVisible(window)) {
    found->window = window;
    return FALSE;
  }
  return TRUE;
}

SIZE clientSize(HWND window) {
  RECT r{};
  ::GetClientRect(window, &r);
  return {r.right, r.bottom};
}

int scaled(int logical, UINT dpi) {
  return ::MulDiv(logical, static_cast<int>(dpi), USER_DEFAULT_SCREEN_DPI);
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: kestrovane_program_probe PROGRAM\n");
    return 2;
  }
  ::SetProcessDpiAwarenessContext(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2);
  std::wstring command = L"\"" + std::wstring(argv[1]) + L"\"";
  STARTUPINFOW start{};
  start.cb = sizeof(start);
  PROCESS_INFORMATION program{};
  if (!::CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                        &start, &program)) {
    std::fprintf(stderr, "cannot start the program (error %lu)\n", ::GetLastError());
    return 1;
  }

  // Wine's first start in a fresh prefix is slow on a busy machine.
  Found found{program.dwProcessId};
  for (auto end = std::chrono::steady_clock::now() + 120s;
       !found.window && std::chrono::steady_clock::now() < end;) {
    std::this_thread::sleep_for(100ms);
    ::EnumWindows(findMain, reinterpret_cast<LPARAM>(&found));
    if (::WaitForSingleObject(program.hProcess, 0) == WAIT_OBJECT_0) break;
  }
  check(found.window != nullptr, "the window KESTROVANE of the program is shown");
  if (!found.window) {
    ::TerminateProcess(program.hProcess, 1);
    return 1;
  }
  const HWND window = found.window;
  const UINT dpi = ::GetDpiForWindow(window);
  const SIZE inner = clientSize(window);
  check(inner.cx == scaled(1200, dpi) && inner.cy == scaled(800, dpi),
        "its inner size is 1200 by 800");

  RECT outer{};
  ::GetWindowRect(window, &outer);
  MONITORINFO monitor{};
  monitor.cbSize = sizeof(monitor);
  ::GetMonitorInfoW(::MonitorFromWindow(window, MONITOR_DEFAULTTOPRIMARY), &monitor);
  const RECT& area = monitor.rcWork;
  check(std::abs((outer.left - area.left) - (area.right - outer.right)) <= 1 &&
            std::abs((outer.top - area.top) - (area.bottom - outer.bottom)) <= 1,
        "it is centred on its display");

  const LONG_PTR style = ::GetWindowLongPtrW(window, GWL_STYLE);
  check((style & (WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX)) ==
            (WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX),
        "it has a resizable frame with title bar, minimize, maximize and close");

  ::SetWindowPos(window, nullptr, 0, 0, 320, 240, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  const SIZE least = clientSize(window);
  check(least.cx == scaled(800, dpi) && least.cy == scaled(600, dpi),
        "it cannot be made smaller than 800 by 600");
  ::SetWindowPos(window, nullptr, 0, 0, outer.right - outer.left + 200,
                 outer.bottom - outer.top + 100, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  const SIZE larger = clientSize(window);
  check(larger.cx == scaled(1200, dpi) + 200 && larger.cy == scaled(800, dpi) + 100,
        "it can be made larger than its first size");

  // The close button's request.
  ::PostMessageW(window, WM_CLOSE, 0, 0);
  const bool ended = ::WaitForSingleObject(program.hProcess, 60000) == WAIT_OBJECT_0;
  check(ended, "the close request ends the program");
  DWORD status = 1;
  if (ended) ::GetExitCodeProcess(program.hProcess, &status);
  if (!ended) ::TerminateProcess(program.hProcess, 1);
  check(status == 0, "with exit status 0");
  check(!::IsWindow(window), "and its window is gone");
  ::CloseHandle(program.hThread);
  ::CloseHandle(program.hProcess);
  return failures == 0 ? 0 : 1;
}
