#pragma once
// An owned file descriptor: closed on scope exit unless released. On Windows
// it is a C runtime descriptor (mingw-w64's unistd.h closes it), whose system
// handle _get_osfhandle gives.
#include <unistd.h>

#include <utility>

namespace kv {

class Fd {
 public:
  Fd() = default;
  explicit Fd(int fd) : fd_(fd) {}
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  Fd(Fd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  Fd& operator=(Fd&& other) noexcept {
    if (this != &other) {
      reset();
      fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
  }
  ~Fd() { reset(); }
  int get() const { return fd_; }
  // Hands the descriptor over: it is the caller's to close.
  int release() { return std::exchange(fd_, -1); }
  // Closes now and reports the result, which matters after writing.
  int close() { return ::close(std::exchange(fd_, -1)); }

 private:
  void reset() {
    if (fd_ >= 0) ::close(std::exchange(fd_, -1));
  }
  int fd_ = -1;
};

}  // namespace kv
