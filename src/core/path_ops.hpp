#pragma once
// The lexical path services ("path" module): nothing here touches the disk,
// apart from `resolvePaths`, which starts from the current folder.
#include <filesystem>
#include <span>
#include <string>
#include <string_view>

namespace kv {

// Paths as the page sends them, UTF-8, to the system's path type and back.
// (A plain std::string would be read in the system's code page on Windows,
// so that "C:\\Users\\Jürgen" became another name.)
std::filesystem::path utf8Path(std::string_view text);
std::string utf8Text(const std::filesystem::path& path);

// The characters that separate a path's components: "/", and on Windows the
// backslash too, which normalizePath writes there.
inline constexpr std::string_view kPathSeparators =
    std::filesystem::path::preferred_separator == '/' ? "/" : "/\\";

std::string normalizePath(std::string_view path);
std::string joinPaths(std::span<const std::string> parts);
std::string resolvePaths(std::span<const std::string> parts);
std::string dirnameOf(std::string_view path);  // throws ServiceError without one
std::string extnameOf(std::string_view path);  // without the dot; throws without one
std::string basenameOf(std::string_view path, std::string_view ext);  // throws without one
bool isAbsolutePath(std::string_view path);

}  // namespace kv
