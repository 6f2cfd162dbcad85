#pragma once
// Whole-file and folder operations behind the "fs" services. Every failure is
// a ServiceError whose text names the full path and the system's message,
// e.g. "path: /a/b: No such file or directory (os error 2)".
#include <cstdint>
#include <span>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "core/service_error.hpp"
#include "core/shared_bytes.hpp"

namespace kv {

inline constexpr std::string_view kTraversalRefusal =
    "cannot traverse directory, rewrite the path without the use of `../`";

// True when a component of `path` is exactly ".." ("..a" or "a.." are names).
bool hasParentComponent(std::string_view path);

// "path: <path>: <system message> (os error N)".
std::string pathErrorText(std::string_view path, int code);

// Far above the largest file the page accepts (a 100 MB project, a 50 MB import).
inline constexpr std::uint64_t kMaxReadBytes = std::uint64_t{256} * 1024 * 1024;

// Reads a regular file whole. Anything else (a folder, a pipe, a device) is
// refused before anything can block, and so is a file larger than `maxBytes`,
// also one that grows past it while it is read. A stop request ends the read.
std::vector<std::uint8_t> readWholeFile(const std::string& path,
                                        std::uint64_t maxBytes = kMaxReadBytes,
                                        const std::stop_token& stop = {});
// The same, into an in-memory file (copied by the kernel, no buffer filled).
SharedBytes readWholeFileShared(const std::string& path, std::uint64_t maxBytes = kMaxReadBytes,
                                const std::stop_token& stop = {});

// Replaces the file's content atomically: the bytes go to a temporary file in
// the same folder, which is flushed to disk and then renamed over the target,
// so an interrupted save leaves either the old or the new file, never a
// truncated one. The folder must exist. A symbolic link is followed, so the
// link itself stays in place. An existing file that the user may not write
// is refused as a plain write would be ("Permission denied"); its mode is
// kept. The temporary file is named ".kestrovane-<16 hex digits of the
// name>-<8 random hex digits>.tmp", so a name of any legal length can be
// saved; the leftovers of this target's killed writes are removed at its next
// successful write.
void writeWholeFileAtomically(const std::string& path, std::span<const std::uint8_t> bytes);
// The same with bytes held in an in-memory file (copied by the kernel). Gives
// the file it replaced, still open (or no descriptor): the system frees a
// file's space when its last name and descriptor go, which takes tens of
// milliseconds for a large one, so a caller may close it after answering.
Fd writeSharedBytesAtomically(const std::string& path, const SharedBytes& bytes);
// The prefix of this target's temporary files, ".kestrovane-<16 hex digits>-".
std::string temporaryPrefix(std::string_view fileName);

// With `recursive`, missing parents are created and an existing folder is no error.
void createFolder(const std::string& path, bool recursive);

struct FolderEntry {
  std::string name;
  bool isDirectory = false;
  bool isFile = false;
  bool isSymlink = false;
};
std::vector<FolderEntry> listFolder(const std::string& path);

void renamePath(const std::string& from, const std::string& to);
bool pathExists(const std::string& path);

}  // namespace kv
