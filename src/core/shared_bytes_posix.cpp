// Linux: the in-memory files are memfds, copies go by sendfile.
#include "core/shared_bytes.hpp"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/sendfile.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string>

#include "core/service_error.hpp"

namespace kv {
namespace {

[[noreturn]] void fail(std::string_view what, int code) {
  throw ServiceError(std::string(what) + ": " + osErrorText(code));
}

constexpr std::string_view kShared = "shared bytes";
// A stop request is seen between steps of this size.
constexpr std::size_t kStep = std::size_t{8} << 20;

}  // namespace

Fd newSharedFile() {
  Fd fd(::memfd_create("kestrovane-bulk", MFD_CLOEXEC | MFD_ALLOW_SEALING));
  if (fd.get() < 0) fail(kShared, errno);
  return fd;
}

void sealSharedFile(int fd, bool content) {
  const int seals = F_SEAL_SHRINK | F_SEAL_GROW | (content ? F_SEAL_WRITE : 0) | F_SEAL_SEAL;
  if (::fcntl(fd, F_ADD_SEALS, seals) != 0) fail(kShared, errno);
}

SharedBytes sharedBytesOf(std::span<const std::uint8_t> bytes) {
  SharedBytes shared{newSharedFile(), bytes.size()};
  while (!bytes.empty()) {
    const auto n = ::write(shared.file.get(), bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      fail(kShared, errno);
    }
    bytes = bytes.subspan(static_cast<std::size_t>(n));
  }
  sealSharedFile(shared.file.get(), false);
  return shared;
}

std::vector<std::uint8_t> bytesOf(const SharedBytes& shared) {
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(shared.size));
  std::size_t filled = 0;
  while (filled < bytes.size()) {
    const auto n = ::pread(shared.file.get(), bytes.data() + filled, bytes.size() - filled,
                           static_cast<off_t>(filled));
    if (n < 0) {
      if (errno == EINTR) continue;
      fail(kShared, errno);
    }
    if (n == 0) throw ServiceError("the shared bytes ended after " + std::to_string(filled));
    filled += static_cast<std::size_t>(n);
  }
  return bytes;
}

void copyFileBytes(int from, int to, std::uint64_t count, std::string_view what,
                   const std::stop_token& stop) {
  off_t offset = 0;
  while (static_cast<std::uint64_t>(offset) < count) {
    if (stop.stop_requested()) throw ServiceError(std::string(what) + ": the copy was stopped");
    const auto step = static_cast<std::size_t>(
        std::min<std::uint64_t>(kStep, count - static_cast<std::uint64_t>(offset)));
    const off_t start = offset;
    const auto n = ::sendfile(to, from, &offset, step);
    if (n < 0) {
      if (errno == EINTR) continue;
      fail(what, errno);
    }
    if (n == 0) {
      throw ServiceError(std::string(what) + ": the bytes ended after " + std::to_string(offset));
    }
    // Starts the disk write of this step without waiting for it, so that the
    // disk works while the next step is copied and the caller's final fsync has
    // less left to wait for. It promises nothing (that fsync does, and reports
    // any failure); on an in-memory file it does nothing.
    (void)::sync_file_range(to, start, n, SYNC_FILE_RANGE_WRITE);
  }
}

}  // namespace kv
