/*
 * Lexical path operations on UTF-8 text: each converts through utf8Path, works on
 * std::filesystem::path and returns text through tidy. Only resolvePaths reads the current folder,
 * and the name queries throw ServiceError when the part asked for is missing.
 */
#include "core/path_ops.hpp"

#include <filesystem>

#include "core/service_error.hpp"
#include "core/text.hpp"

namespace fs = std::filesystem;

namespace kv {

fs::path utf8Path(std::string_view text) {
  return {std::u8string(text.begin(), text.end())};
}

std::string utf8Text(const fs::path& path) {
  const std::u8string text = path.u8string();
  return {text.begin(), text.end()};
}

namespace {

// Normalizes, then strips trailing separators but keeps a lone root: "a/./b/../" gives "a", and an
// empty result becomes ".".
std::string tidy(const fs::path& p) {
  std::string text = utf8Text(p.lexically_normal());
  while (text.size() > 1 && text.back() == fs::path::preferred_separator) text.pop_back();
  return text.empty() ? "." : text;
}

// A path without its trailing separators ("a/b/" names "b").
fs::path trimmed(std::string_view path) {
  std::string text(path);
  while (text.size() > 1 && text.back() == fs::path::preferred_separator) text.pop_back();
  return utf8Path(text);
}

}  // namespace

std::string normalizePath(std::string_view path) {
  return tidy(utf8Path(path));
}

std::string joinPaths(std::span<const std::string> parts) {
  fs::path out;
  for (const auto& part : parts) {
    const fs::path next = utf8Path(part);
    // Joining never restarts at an absolute part: "a" + "/b" is "a/b".
    out /= next.is_absolute() && !out.empty() ? next.relative_path() : next;
  }
  return tidy(out);
}

// Unlike joinPaths, an absolute part restarts the result, as std::filesystem's /= does: ["a",
// "/b"] resolves to "/b".
std::string resolvePaths(std::span<const std::string> parts) {
  fs::path out = fs::current_path();
  for (const auto& part : parts) out /= utf8Path(part);
  return tidy(out);
}

// "a" has no parent and "/" is its own root, so both throw, while "/a/" gives "/".
std::string dirnameOf(std::string_view path) {
  const auto p = trimmed(path);
  if (!p.has_parent_path() || p == p.root_path()) {
    throw ServiceError("the path `" + std::string(path) + "` has no parent folder");
  }
  return tidy(p.parent_path());
}

// extension() keeps the dot, so a size below 2 means none or a bare dot: "a.txt" gives "txt", and
// "a." throws.
std::string extnameOf(std::string_view path) {
  const auto ext = utf8Text(trimmed(path).extension());
  if (ext.size() < 2) throw ServiceError("the path `" + std::string(path) + "` has no extension");
  return ext.substr(1);
}

// The suffix is removed as plain text, and only when something remains: ("a.txt", "txt") gives
// "a.", and (".txt", ".txt") stays ".txt".
std::string basenameOf(std::string_view path, std::string_view ext) {
  std::string name = utf8Text(trimmed(path).filename());
  if (name.empty() || name == "/") {
    throw ServiceError("the path `" + std::string(path) + "` has no base name");
  }
  if (!ext.empty() && name.size() > ext.size() && endsWith(name, ext)) {
    name.resize(name.size() - ext.size());
  }
  return name;
}

bool isAbsolutePath(std::string_view path) {
  // A path that starts with two separators names a network share on Windows
  // (\\server\share\a), which the standard library there does not count.
  const auto separator = [](char c) { return kPathSeparators.find(c) != std::string_view::npos; };
  return utf8Path(path).is_absolute() ||
         (path.size() > 2 && separator(path[0]) && separator(path[1]) && !separator(path[2]));
}

}  // namespace kv
