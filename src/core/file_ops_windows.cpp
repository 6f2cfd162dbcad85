// Windows implementation of the whole-file operations, with the Win32 API
// (file_ops_posix.cpp is the POSIX one; the header stays the same). Every path
// passes windowsPathRefusal first, so no device, stream or device path is
// ever opened as a file.
#include <windows.h>
//
#include <fcntl.h>
#include <io.h>

#include <algorithm>
#include <cwchar>
#include <filesystem>
#include <functional>
#include <memory>

#include "core/file_ops.hpp"
#include "core/random.hpp"
#include "core/text.hpp"
#include "core/windows_paths.hpp"

namespace kv {
namespace {

// ERROR_DIRECTORY_NOT_SUPPORTED ("An operation is not supported on a
// directory"), which mingw-w64's headers do not name.
constexpr DWORD kIsAFolder = 336;

[[noreturn]] void failAt(std::string_view path, DWORD code) {
  throw ServiceError(pathErrorText(path, static_cast<int>(code)));
}

struct CloseHandle {
  void operator()(HANDLE h) const { ::CloseHandle(h); }
};
using Handle = std::unique_ptr<void, CloseHandle>;

Handle owned(HANDLE h) {
  return Handle(h == INVALID_HANDLE_VALUE ? nullptr : h);
}

// The path as the system takes it, after the checks that keep devices and
// streams out.
std::wstring checkedPath(const std::string& path) {
  if (const auto refusal = windowsPathRefusal(path))
    throw ServiceError("path: " + path + ": " + *refusal);
  return widePath(path);
}

[[noreturn]] void failTooLarge(const std::string& path, std::uint64_t maxBytes) {
  throw ServiceError("path: " + path + ": larger than " + std::to_string(maxBytes) + " bytes");
}

// Opens a regular file for reading, refusing anything else (a folder, a pipe,
// a device) before anything can block, and a file larger than `maxBytes`.
std::pair<Handle, std::uint64_t> openRegularFile(const std::string& path, std::uint64_t maxBytes) {
  const std::wstring wide = checkedPath(path);
  // Backup semantics opens a folder too, so that it is told apart below.
  Handle file = owned(::CreateFileW(wide.c_str(), GENERIC_READ,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  if (!file) failAt(path, ::GetLastError());
  if (::GetFileType(file.get()) != FILE_TYPE_DISK) {
    throw ServiceError("path: " + path + ": not a regular file");
  }
  BY_HANDLE_FILE_INFORMATION info{};
  if (!::GetFileInformationByHandle(file.get(), &info)) failAt(path, ::GetLastError());
  if (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) failAt(path, kIsAFolder);
  const std::uint64_t size = (std::uint64_t{info.nFileSizeHigh} << 32) | info.nFileSizeLow;
  if (size > maxBytes) failTooLarge(path, maxBytes);
  return {std::move(file), size};
}

void checkStop(const std::stop_token& stop, const std::string& path) {
  if (stop.stop_requested()) throw ServiceError("path: " + path + ": the read was stopped");
}

constexpr std::size_t kReadStep = std::size_t{4} << 20;

void writeAll(HANDLE file, std::span<const std::uint8_t> bytes, std::string_view path) {
  while (!bytes.empty()) {
    DWORD written = 0;
    const auto step = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), kReadStep));
    if (!::WriteFile(file, bytes.data(), step, &written, nullptr)) failAt(path, ::GetLastError());
    bytes = bytes.subspan(written);
  }
}

HANDLE systemHandle(int fd) {
  return reinterpret_cast<HANDLE>(::_get_osfhandle(fd));
}

}  // namespace

std::string osErrorText(int code) {
  wchar_t* text = nullptr;
  const DWORD n = ::FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, static_cast<DWORD>(code), 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  std::string message = n ? narrowText({text, n}) : "error " + std::to_string(code);
  ::LocalFree(text);
  while (!message.empty() && (message.back() == '\n' || message.back() == '\r' ||
                              message.back() == ' ' || message.back() == '.')) {
    message.pop_back();
  }
  return message + " (os error " + std::to_string(code) + ")";
}

std::vector<std::uint8_t> readWholeFile(const std::string& path, std::uint64_t maxBytes,
                                        const std::stop_token& stop) {
  const auto [file, size] = openRegularFile(path, maxBytes);
  // One byte spare, so that the end is seen without regrowing.
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size) + 1);
  std::size_t filled = 0;
  for (;;) {
    checkStop(stop, path);
    if (filled == bytes.size()) bytes.resize(bytes.size() + kReadStep);
    DWORD n = 0;
    const auto step = static_cast<DWORD>(std::min(kReadStep, bytes.size() - filled));
    if (!::ReadFile(file.get(), bytes.data() + filled, step, &n, nullptr)) {
      failAt(path, ::GetLastError());
    }
    if (n == 0) {
      bytes.resize(filled);
      return bytes;
    }
    filled += n;
    if (filled > maxBytes) failTooLarge(path, maxBytes);
  }
}

// Plain form: the bytes pass through a buffer on their way into the shared file.
SharedBytes readWholeFileShared(const std::string& path, std::uint64_t maxBytes,
                                const std::stop_token& stop) {
  return sharedBytesOf(readWholeFile(path, maxBytes, stop));
}

namespace {

// Removes this target's temporary files that no write holds any more: a
// running write keeps its file open without sharing, so that deleting it fails.
void removeLeftovers(const std::filesystem::path& folder, const std::string& prefix,
                     const std::string& own) {
  WIN32_FIND_DATAW found{};
  const std::wstring pattern = (folder / widePath(prefix + "*.tmp")).wstring();
  const HANDLE search = ::FindFirstFileW(pattern.c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return;
  do {
    const std::string name = narrowText(found.cFileName);
    if (name == own || (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) continue;
    (void)::DeleteFileW((folder / found.cFileName).wstring().c_str());
  } while (::FindNextFileW(search, &found));
  ::FindClose(search);
}

// The temporary file goes beside the target and is flushed to disk before it
// takes the target's place: ReplaceFileW over an existing file (which keeps
// the file's attributes, security and creation time), MoveFileExW with write-
// through for a new one. On any failure the old file stays and the temporary
// one goes.
void writeAtomically(const std::string& path, const std::function<void(int fd)>& write) {
  const std::filesystem::path target(checkedPath(path));
  const auto folder = target.parent_path();
  const DWORD attributes = ::GetFileAttributesW(target.c_str());
  const bool exists = attributes != INVALID_FILE_ATTRIBUTES;
  // A plain write would be refused here; the replacement alone might not be.
  if (exists && (attributes & FILE_ATTRIBUTE_READONLY)) failAt(path, ERROR_ACCESS_DENIED);
  const std::string prefix = temporaryPrefix(narrowText(target.filename().wstring()));
  const std::string ownName = prefix + randomKey().substr(0, 8) + ".tmp";
  const std::wstring temp = (folder / widePath(ownName)).wstring();

  // No sharing: while this write runs, no other write takes the file for a leftover.
  const HANDLE raw = ::CreateFileW(temp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                   FILE_ATTRIBUTE_NORMAL, nullptr);
  if (raw == INVALID_HANDLE_VALUE) failAt(path, ::GetLastError());
  const int crt = ::_open_osfhandle(reinterpret_cast<intptr_t>(raw), _O_WRONLY | _O_BINARY);
  if (crt < 0) {
    ::CloseHandle(raw);
    ::DeleteFileW(temp.c_str());
    failAt(path, ERROR_TOO_MANY_OPEN_FILES);
  }
  Fd fd(crt);
  try {
    write(fd.get());
    if (!::FlushFileBuffers(raw)) failAt(path, ::GetLastError());
    (void)fd.close();
    // ReplaceFileW is to keep them, but not every implementation of it does.
    constexpr DWORD kKept = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE |
                            FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;
    if (exists && (attributes & kKept))
      (void)::SetFileAttributesW(temp.c_str(), attributes & kKept);
    const bool replaced =
        exists && !(attributes & FILE_ATTRIBUTE_DIRECTORY)
            ? ::ReplaceFileW(target.c_str(), temp.c_str(), nullptr, REPLACEFILE_IGNORE_MERGE_ERRORS,
                             nullptr, nullptr) != 0
            : ::MoveFileExW(temp.c_str(), target.c_str(), MOVEFILE_WRITE_THROUGH) != 0;
    if (!replaced) failAt(path, ::GetLastError());
  } catch (...) {
    if (fd.get() >= 0) (void)fd.close();
    ::DeleteFileW(temp.c_str());
    throw;
  }
  removeLeftovers(folder, prefix, ownName);
}

}  // namespace

void writeWholeFileAtomically(const std::string& path, std::span<const std::uint8_t> bytes) {
  writeAtomically(path, [&](int fd) { writeAll(systemHandle(fd), bytes, path); });
}

// Plain form: the replaced file is gone when this returns, no descriptor of it is kept.
Fd writeSharedBytesAtomically(const std::string& path, const SharedBytes& bytes) {
  writeAtomically(
      path, [&](int fd) { copyFileBytes(bytes.file.get(), fd, bytes.size, "path: " + path); });
  return Fd{};
}

namespace {

bool isFolder(const std::wstring& path) {
  const DWORD attributes = ::GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// Creates the folder after its missing parents; an existing folder is no error.
void createFolders(const std::filesystem::path& folder, const std::string& path) {
  if (isFolder(folder.wstring())) return;
  const auto parent = folder.parent_path();
  if (!parent.empty() && parent != folder && parent != folder.root_path()) {
    createFolders(parent, path);
  }
  if (!::CreateDirectoryW(folder.c_str(), nullptr)) {
    const DWORD code = ::GetLastError();
    if (code != ERROR_ALREADY_EXISTS || !isFolder(folder.wstring())) failAt(path, code);
  }
}

}  // namespace

void createFolder(const std::string& path, bool recursive) {
  const std::wstring wide = checkedPath(path);
  if (!recursive) {
    if (!::CreateDirectoryW(wide.c_str(), nullptr)) failAt(path, ::GetLastError());
    return;
  }
  createFolders(std::filesystem::path(wide), path);
}

std::vector<FolderEntry> listFolder(const std::string& path) {
  const std::filesystem::path folder(checkedPath(path));
  WIN32_FIND_DATAW found{};
  const HANDLE search = ::FindFirstFileW((folder / L"*").wstring().c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) failAt(path, ::GetLastError());
  std::vector<FolderEntry> out;
  do {
    const std::wstring_view name = found.cFileName;
    if (name == L"." || name == L"..") continue;
    FolderEntry entry{narrowText(name)};
    entry.isSymlink = (found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) &&
                      found.dwReserved0 == IO_REPARSE_TAG_SYMLINK;
    entry.isDirectory = (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    entry.isFile = !entry.isDirectory && !(found.dwFileAttributes & FILE_ATTRIBUTE_DEVICE);
    out.push_back(std::move(entry));
  } while (::FindNextFileW(search, &found));
  ::FindClose(search);
  return out;
}

void renamePath(const std::string& from, const std::string& to) {
  const std::wstring source = checkedPath(from);
  const std::wstring target = checkedPath(to);
  if (!::MoveFileExW(source.c_str(), target.c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    failAt(from, ::GetLastError());
  }
}

bool pathExists(const std::string& path) {
  if (windowsPathRefusal(path)) return false;
  return ::GetFileAttributesW(widePath(path).c_str()) != INVALID_FILE_ATTRIBUTES;
}

}  // namespace kv
