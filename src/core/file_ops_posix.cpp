// POSIX implementation of the whole-file operations (file_ops_windows.cpp is
// the Windows one, picked in CMake; the header stays the same).
#include "core/file_ops.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/sendfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>

#include "core/fd.hpp"
#include "core/random.hpp"
#include "core/text.hpp"

namespace kv {
namespace {

[[noreturn]] void failAt(std::string_view path, int code) {
  throw ServiceError(pathErrorText(path, code));
}

void writeAll(int fd, std::span<const std::uint8_t> bytes, std::string_view path) {
  while (!bytes.empty()) {
    const auto n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      failAt(path, errno);
    }
    bytes = bytes.subspan(static_cast<std::size_t>(n));
  }
}

std::string resolveLink(const std::string& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
  std::unique_ptr<char, decltype(&std::free)> real(::realpath(path.c_str(), nullptr), &std::free);
  return real ? std::string(real.get()) : path;
}

}  // namespace

std::string osErrorText(int code) {
  return std::string(std::strerror(code)) + " (os error " + std::to_string(code) + ")";
}

namespace {

[[noreturn]] void failTooLarge(const std::string& path, std::uint64_t maxBytes) {
  throw ServiceError("path: " + path + ": larger than " + std::to_string(maxBytes) + " bytes");
}

// Opens a regular file for reading, refusing anything else (a folder, a pipe,
// a device) before anything can block, and a file larger than `maxBytes`.
// Gives the file and its size when opened.
std::pair<Fd, std::uint64_t> openRegularFile(const std::string& path, std::uint64_t maxBytes) {
  // Without O_NONBLOCK, opening a pipe would wait for a writer before the
  // check below could refuse it.
  Fd fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
  if (fd.get() < 0) failAt(path, errno);
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) failAt(path, errno);
  if (S_ISDIR(st.st_mode)) failAt(path, EISDIR);
  if (!S_ISREG(st.st_mode)) throw ServiceError("path: " + path + ": not a regular file");
  const auto size = static_cast<std::uint64_t>(st.st_size);
  if (size > maxBytes) failTooLarge(path, maxBytes);
  return {std::move(fd), size};
}

void checkStop(const std::stop_token& stop, const std::string& path) {
  if (stop.stop_requested()) throw ServiceError("path: " + path + ": the read was stopped");
}

// A stop request is seen between steps of this size.
constexpr std::size_t kReadStep = std::size_t{4} << 20;

}  // namespace

std::vector<std::uint8_t> readWholeFile(const std::string& path, std::uint64_t maxBytes,
                                        const std::stop_token& stop) {
  const auto [fd, size] = openRegularFile(path, maxBytes);
  // Read straight into the result, sized from the file with one byte spare so
  // that the end is seen without regrowing; a file that grows meanwhile grows it.
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size) + 1);
  std::size_t filled = 0;
  for (;;) {
    checkStop(stop, path);
    if (filled == bytes.size()) bytes.resize(bytes.size() + kReadStep);
    const auto n =
        ::read(fd.get(), bytes.data() + filled, std::min(kReadStep, bytes.size() - filled));
    if (n < 0) {
      if (errno == EINTR) continue;
      failAt(path, errno);
    }
    if (n == 0) {
      bytes.resize(filled);
      return bytes;
    }
    filled += static_cast<std::size_t>(n);
    if (filled > maxBytes) failTooLarge(path, maxBytes);
  }
}

SharedBytes readWholeFileShared(const std::string& path, std::uint64_t maxBytes,
                                const std::stop_token& stop) {
  const auto [fd, size] = openRegularFile(path, maxBytes);
  SharedBytes shared{newSharedFile(), 0};
  for (;;) {
    checkStop(stop, path);
    const auto n = ::sendfile(shared.file.get(), fd.get(), nullptr, kReadStep);
    if (n < 0) {
      if (errno == EINTR) continue;
      failAt(path, errno);
    }
    if (n == 0) break;
    shared.size += static_cast<std::uint64_t>(n);
    if (shared.size > maxBytes) failTooLarge(path, maxBytes);
  }
  sealSharedFile(shared.file.get(), false);
  return shared;
}

namespace {

// Removes this target's temporary files that no write holds any more: a
// running write keeps its file locked, a killed one has lost its lock.
void removeLeftovers(const std::filesystem::path& folder, const std::string& prefix,
                     const std::string& own) {
  struct CloseDir {
    void operator()(DIR* d) const { ::closedir(d); }
  };
  const std::unique_ptr<DIR, CloseDir> dir(::opendir(folder.empty() ? "." : folder.c_str()));
  if (!dir) return;
  std::vector<std::string> stale;
  while (const dirent* e = ::readdir(dir.get())) {
    const std::string name = e->d_name;
    if (name.rfind(prefix, 0) != 0 || !endsWith(name, ".tmp") || name == own) continue;
    const std::string full = (folder / name).string();
    const Fd fd(::open(full.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (fd.get() < 0) continue;
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
    if (::flock(fd.get(), LOCK_EX | LOCK_NB) == 0) stale.push_back(full);
  }
  for (const auto& full : stale) ::unlink(full.c_str());
}

}  // namespace

namespace {

// The process's file-creation mask, read without changing it (umask() can
// only be read by setting it, which would race with other threads).
mode_t processUmask() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("Umask:", 0) == 0)
      return static_cast<mode_t>(std::stoul(line.substr(6), nullptr, 8));
  }
  return 022;
}

Fd writeAtomically(const std::string& path, const std::function<void(int fd)>& write) {
  const std::string target = resolveLink(path);
  const std::filesystem::path targetPath(target);
  const auto folder = targetPath.parent_path();
  struct stat old {};
  const bool exists = ::stat(target.c_str(), &old) == 0;
  const bool replacing = exists && S_ISREG(old.st_mode);  // a file whose place the new one takes
  // A plain write would be refused here; the rename alone would not be.
  if (exists && ::faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0) failAt(path, errno);
  const std::string prefix = temporaryPrefix(targetPath.filename().string());
  const std::string ownName = prefix + randomKey().substr(0, 8) + ".tmp";

  // The temporary file is named through the folder's descriptor, so that it is
  // removed on a failure even when the folder has moved meanwhile.
  const Fd dir(::open(folder.empty() ? "." : folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
  if (dir.get() < 0) failAt(path, errno);
  // No access for others from the start: it may be a copy of a private file.
  Fd fd(::openat(dir.get(), ownName.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
  if (fd.get() < 0) failAt(path, errno);
  Fd replaced;
  try {
    (void)::flock(fd.get(), LOCK_EX);  // held until the file is renamed and closed
    if (replacing) {
      (void)::fchmod(fd.get(), old.st_mode & 07777);     // keep the file's own permissions
      (void)::fchown(fd.get(), old.st_uid, old.st_gid);  // and owner, where the system allows
    } else {
      (void)::fchmod(fd.get(), 0666 & ~processUmask());  // a new file's usual mode
    }
    write(fd.get());
    if (::fsync(fd.get()) != 0) failAt(path, errno);
    // Held open, the replaced file is not freed by the rename (for a large
    // file, tens of milliseconds) but when the caller closes it.
    if (replacing)
      replaced = Fd(::open(target.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (::renameat(dir.get(), ownName.c_str(), AT_FDCWD, target.c_str()) != 0) failAt(path, errno);
    (void)fd.close();  // the bytes are on disk already
  } catch (...) {
    ::unlinkat(dir.get(), ownName.c_str(), 0);
    throw;
  }
  removeLeftovers(folder, prefix, ownName);
  // Make the rename itself durable; a failure here no longer risks the data.
  const Fd synced(
      ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (synced.get() >= 0) (void)::fsync(synced.get());
  return replaced;
}

}  // namespace

void writeWholeFileAtomically(const std::string& path, std::span<const std::uint8_t> bytes) {
  (void)writeAtomically(path, [&](int fd) { writeAll(fd, bytes, path); });
}

Fd writeSharedBytesAtomically(const std::string& path, const SharedBytes& bytes) {
  return writeAtomically(
      path, [&](int fd) { copyFileBytes(bytes.file.get(), fd, bytes.size, "path: " + path); });
}

void createFolder(const std::string& path, bool recursive) {
  if (!recursive) {
    if (::mkdir(path.c_str(), 0777) != 0) failAt(path, errno);
    return;
  }
  std::error_code ec;
  std::filesystem::create_directories(path, ec);
  if (ec) failAt(path, ec.value());
  if (!std::filesystem::is_directory(path, ec)) failAt(path, ENOTDIR);
}

std::vector<FolderEntry> listFolder(const std::string& path) {
  struct CloseDir {
    void operator()(DIR* d) const { ::closedir(d); }
  };
  const std::unique_ptr<DIR, CloseDir> dir(::opendir(path.c_str()));
  if (!dir) failAt(path, errno);
  std::vector<FolderEntry> out;
  while (const dirent* e = ::readdir(dir.get())) {
    const std::string name = e->d_name;
    if (name == "." || name == "..") continue;
    struct stat st {};
    FolderEntry entry{name};
    const std::string full = (std::filesystem::path(path) / name).string();
    if (::lstat(full.c_str(), &st) == 0) {
      entry.isSymlink = S_ISLNK(st.st_mode);
      if (entry.isSymlink) ::stat(full.c_str(), &st);
      entry.isDirectory = S_ISDIR(st.st_mode);
      entry.isFile = S_ISREG(st.st_mode);
    }
    out.push_back(std::move(entry));
  }
  return out;
}

void renamePath(const std::string& from, const std::string& to) {
  if (::rename(from.c_str(), to.c_str()) != 0) failAt(from, errno);
}

bool pathExists(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0;
}

}  // namespace kv
