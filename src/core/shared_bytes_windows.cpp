// Windows, plain form: Windows has no sealed in-memory files, so the bytes are
// held in a temporary file of this process that the system keeps in memory as
// long as it can (FILE_ATTRIBUTE_TEMPORARY) and deletes when its last handle
// closes. Sealing does nothing; copies go through ReadFile and WriteFile.
#include <windows.h>
//
#include <fcntl.h>
#include <io.h>

#include <algorithm>
#include <string>

#include "core/service_error.hpp"
#include "core/shared_bytes.hpp"

namespace kv {
namespace {

// The DWORD code is passed to osErrorText as an int.
[[noreturn]] void fail(std::string_view what, DWORD code) {
  throw ServiceError(std::string(what) + ": " + osErrorText(static_cast<int>(code)));
}

constexpr std::string_view kShared = "shared bytes";
// Steps of 8 MiB keep each ReadFile and WriteFile length within a DWORD, bound the copy buffer,
// and give the points at which a stop request is seen.
constexpr std::size_t kStep = std::size_t{8} << 20;

HANDLE systemHandle(int fd) {
  return reinterpret_cast<HANDLE>(::_get_osfhandle(fd));
}

// Reads up to `size` bytes at `offset`; gives how many were read.
DWORD readAt(HANDLE file, std::uint8_t* into, DWORD size, std::uint64_t offset,
             std::string_view what) {
  // An offset given in OVERLAPPED reads at that position; the 64-bit offset is split into halves,
  // so 0x100000010 gives Offset 0x10 and OffsetHigh 1.
  OVERLAPPED at{};
  at.Offset = static_cast<DWORD>(offset);
  at.OffsetHigh = static_cast<DWORD>(offset >> 32);
  DWORD n = 0;
  if (!::ReadFile(file, into, size, &n, &at)) {
    const DWORD code = ::GetLastError();
    // Reading at or past the end reports ERROR_HANDLE_EOF; this is not a failure and returns n,
    // which callers treat as an early end when it is 0.
    if (code != ERROR_HANDLE_EOF) fail(what, code);
  }
  return n;
}

// Loops because WriteFile may write fewer bytes than asked; with no OVERLAPPED it writes at the
// handle's current position.
void writeAll(HANDLE file, const std::uint8_t* bytes, std::size_t size, std::string_view what) {
  while (size > 0) {
    DWORD n = 0;
    const auto step = static_cast<DWORD>(std::min(size, kStep));
    if (!::WriteFile(file, bytes, step, &n, nullptr)) fail(what, ::GetLastError());
    bytes += n;
    size -= n;
  }
}

}  // namespace

Fd newSharedFile() {
  wchar_t folder[MAX_PATH + 1];
  wchar_t name[MAX_PATH + 1];
  // A unique number of 0 makes GetTempFileNameW create an empty file with a unique name, which
  // CREATE_ALWAYS then reopens with delete-on-close.
  if (!::GetTempPathW(MAX_PATH + 1, folder) || !::GetTempFileNameW(folder, L"kvb", 0, name)) {
    fail(kShared, ::GetLastError());
  }
  // FILE_SHARE_WRITE is absent, so no other open for writing succeeds while this handle lives.
  const HANDLE file = ::CreateFileW(name, GENERIC_READ | GENERIC_WRITE,
                                    FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, CREATE_ALWAYS,
                                    FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    const DWORD code = ::GetLastError();
    ::DeleteFileW(name);
    fail(kShared, code);
  }
  // From here the descriptor owns the handle; closing the Fd closes the handle, and the system
  // deletes the file.
  const int fd = ::_open_osfhandle(reinterpret_cast<intptr_t>(file), _O_RDWR | _O_BINARY);
  if (fd < 0) {
    ::CloseHandle(file);
    // _open_osfhandle does not set a system error code, so this fixed code is reported.
    fail(kShared, ERROR_TOO_MANY_OPEN_FILES);
  }
  return Fd(fd);
}

// Does nothing: this form has no sealing, and callers need no result.
void sealSharedFile(int /*fd*/, bool /*content*/) {}

SharedBytes sharedBytesOf(std::span<const std::uint8_t> bytes) {
  SharedBytes shared{newSharedFile(), bytes.size()};
  writeAll(systemHandle(shared.file.get()), bytes.data(), bytes.size(), kShared);
  return shared;
}

std::vector<std::uint8_t> bytesOf(const SharedBytes& shared) {
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(shared.size));
  std::size_t filled = 0;
  while (filled < bytes.size()) {
    const auto step = static_cast<DWORD>(std::min(kStep, bytes.size() - filled));
    const DWORD n =
        readAt(systemHandle(shared.file.get()), bytes.data() + filled, step, filled, kShared);
    if (n == 0) throw ServiceError("the shared bytes ended after " + std::to_string(filled));
    filled += n;
  }
  return bytes;
}

void copyFileBytes(int from, int to, std::uint64_t count, std::string_view what,
                   const std::stop_token& stop) {
  // The buffer takes the smaller of one step and count, for example 3 MiB for a 3 MiB copy; for
  // count 0 it is empty and the loop never runs.
  std::vector<std::uint8_t> buffer(static_cast<std::size_t>(std::min<std::uint64_t>(kStep, count)));
  std::uint64_t offset = 0;
  while (offset < count) {
    if (stop.stop_requested()) throw ServiceError(std::string(what) + ": the copy was stopped");
    const auto step = static_cast<DWORD>(std::min<std::uint64_t>(buffer.size(), count - offset));
    // Reads from `from` at an explicit offset starting at 0, while writeAll appends at `to`'s own
    // position.
    const DWORD n = readAt(systemHandle(from), buffer.data(), step, offset, what);
    if (n == 0) {
      throw ServiceError(std::string(what) + ": the bytes ended after " + std::to_string(offset));
    }
    writeAll(systemHandle(to), buffer.data(), n, what);
    offset += n;
  }
}

}  // namespace kv
