#pragma once
// Whole-file and folder operations behind the "fs" services. Every failure is
// a ServiceError whose text names the full path and the system's message,
// e.g. "path: /a/b: No such file or directory (os error 2)".
#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace kv {

struct ServiceError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

inline constexpr std::string_view kTraversalRefusal =
    "cannot traverse directory, rewrite the path without the use of `../`";

// True when a component of `path` is exactly ".." ("..a" or "a.." are names).
bool hasParentComponent(std::string_view path);

// "<system message> (os error N)" for an errno-style code.
std::string osErrorText(int code);
std::string pathErrorText(std::string_view path, int code);

std::vector<std::uint8_t> readWholeFile(const std::string& path);

// Replaces the file's content atomically: the bytes go to a temporary file in
// the same folder, which is flushed to disk and then renamed over the target,
// so an interrupted save leaves either the old or the new file, never a
// truncated one. The folder must exist. A symbolic link is followed, so the
// link itself stays in place.
void writeWholeFileAtomically(const std::string& path, std::span<const std::uint8_t> bytes);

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
