// POSIX implementation of the whole-file operations (a Windows build would
// pick its own file in CMake; the header stays the same).
#include "core/file_ops.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>

#include "core/random.hpp"

namespace kv {
namespace {

[[noreturn]] void failAt(std::string_view path, int code) {
  throw ServiceError(pathErrorText(path, code));
}

// Closes a descriptor on scope exit unless released.
class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  int get() const { return fd_; }
  // Closes now and reports the result, which matters after writing.
  int close() {
    const int rc = ::close(fd_);
    // Set to -1 so that the destructor does not close the descriptor a second time, even when
    // close failed.
    fd_ = -1;
    return rc;
  }

 private:
  int fd_;
};

void writeAll(int fd, std::span<const std::uint8_t> bytes, std::string_view path) {
  while (!bytes.empty()) {
    const auto n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      // A signal before any byte is written is retried; a short write only advances the span, so
      // the loop ends when every byte is written or on a real error.
      if (errno == EINTR) continue;
      failAt(path, errno);
    }
    bytes = bytes.subspan(static_cast<std::size_t>(n));
  }
}

std::string resolveLink(const std::string& path) {
  struct stat st {};
  // Anything that is not a symbolic link, or that lstat cannot see (e.g. a file not yet created),
  // keeps the path as given.
  if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
  std::unique_ptr<char, decltype(&std::free)> real(::realpath(path.c_str(), nullptr), &std::free);
  // A dangling link makes realpath fail; the link's own path is then used, so the rename replaces
  // the link itself.
  return real ? std::string(real.get()) : path;
}

}  // namespace

bool hasParentComponent(std::string_view path) {
  // Iterating a filesystem path yields its components, so "a/../b" matches while "a..b" does not.
  for (const auto& part : std::filesystem::path(path)) {
    if (part == "..") return true;
  }
  return false;
}

std::string osErrorText(int code) {
  return std::string(std::strerror(code)) + " (os error " + std::to_string(code) + ")";
}

std::string pathErrorText(std::string_view path, int code) {
  return "path: " + std::string(path) + ": " + osErrorText(code);
}

std::vector<std::uint8_t> readWholeFile(const std::string& path) {
  Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (fd.get() < 0) failAt(path, errno);
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) failAt(path, errno);
  if (S_ISDIR(st.st_mode)) failAt(path, EISDIR);
  std::vector<std::uint8_t> bytes;
  // The size only reserves room; reading goes on to end of file, so a file that grows meanwhile is
  // still read to its end.
  bytes.reserve(static_cast<std::size_t>(st.st_size));
  std::uint8_t buffer[256 * 1024];
  for (;;) {
    const auto n = ::read(fd.get(), buffer, sizeof buffer);
    if (n < 0) {
      if (errno == EINTR) continue;
      failAt(path, errno);
    }
    if (n == 0) return bytes;
    bytes.insert(bytes.end(), buffer, buffer + n);
  }
}

void writeWholeFileAtomically(const std::string& path, std::span<const std::uint8_t> bytes) {
  const std::string target = resolveLink(path);
  const std::filesystem::path targetPath(target);
  const auto folder = targetPath.parent_path();
  // For a target /d/f.txt the temporary file is /d/.f.txt.<first 12 characters of a random
  // key>.tmp, in the same folder so that the rename stays within one file system.
  const std::string temp =
      (folder / ("." + targetPath.filename().string() + "." + randomKey().substr(0, 12) + ".tmp"))
          .string();

  Fd fd(::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
  // Errors name the path the caller gave, not the temporary file or the resolved link.
  if (fd.get() < 0) failAt(path, errno);
  try {
    struct stat old {};
    if (::stat(target.c_str(), &old) == 0 && S_ISREG(old.st_mode)) {
      (void)::fchmod(fd.get(), old.st_mode & 07777);  // keep the file's own permissions
    }
    writeAll(fd.get(), bytes, path);
    // Flushing before the rename means the target name never points at data that is not yet on
    // disk.
    if (::fsync(fd.get()) != 0) failAt(path, errno);
    if (fd.close() != 0) failAt(path, errno);
    if (::rename(temp.c_str(), target.c_str()) != 0) failAt(path, errno);
  } catch (...) {
    ::unlink(temp.c_str());
    throw;
  }
  // Make the rename itself durable; a failure here no longer risks the data.
  const Fd dir(::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dir.get() >= 0) (void)::fsync(dir.get());
}

void createFolder(const std::string& path, bool recursive) {
  if (!recursive) {
    if (::mkdir(path.c_str(), 0777) != 0) failAt(path, errno);
    return;
  }
  std::error_code ec;
  std::filesystem::create_directories(path, ec);
  if (ec) failAt(path, ec.value());
  // Whatever create_directories did, the path must be a folder afterwards, or the call fails with
  // ENOTDIR.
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
    // An entry that lstat cannot read (e.g. one removed meanwhile) is still listed, with all three
    // flags false.
    if (::lstat(full.c_str(), &st) == 0) {
      entry.isSymlink = S_ISLNK(st.st_mode);
      // For a link, stat replaces the result with its target's, so the folder and file flags
      // describe what the link points to.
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
  // stat follows links, so a dangling link counts as absent, and any stat error gives false.
  return ::stat(path.c_str(), &st) == 0;
}

}  // namespace kv
