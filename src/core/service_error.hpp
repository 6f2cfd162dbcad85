#pragma once
// The failure of one host service: its text is what the page is answered with.
// Every service of the core throws it; the dispatcher and the scheme router
// turn it into an answer.
#include <stdexcept>
#include <string>

namespace kv {

struct ServiceError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// "<system message> (os error N)" for the system's own error code: errno on
// POSIX, GetLastError()'s on Windows. Defined with each system's file
// services (file_ops_posix.cpp, file_ops_windows.cpp).
std::string osErrorText(int code);

}  // namespace kv
