#include "core/path_ops.hpp"

#include <filesystem>

#include "core/file_ops.hpp"
#include "core/text.hpp"

namespace fs = std::filesystem;

namespace kv {
namespace {

std::string tidy(const fs::path& p) {
  std::string text = p.lexically_normal().string();
  while (text.size() > 1 && text.back() == fs::path::preferred_separator) text.pop_back();
  return text.empty() ? "." : text;
}

// A path without its trailing separators ("a/b/" names "b").
fs::path trimmed(std::string_view path) {
  std::string text(path);
  while (text.size() > 1 && text.back() == fs::path::preferred_separator) text.pop_back();
  return {text};
}

}  // namespace

std::string normalizePath(std::string_view path) {
  return tidy(fs::path(path));
}

std::string joinPaths(std::span<const std::string> parts) {
  fs::path out;
  for (const auto& part : parts) {
    fs::path next(part);
    // Joining never restarts at an absolute part: "a" + "/b" is "a/b".
    out /= next.is_absolute() && !out.empty() ? next.relative_path() : next;
  }
  return tidy(out);
}

std::string resolvePaths(std::span<const std::string> parts) {
  fs::path out = fs::current_path();
  for (const auto& part : parts) out /= fs::path(part);
  return tidy(out);
}

std::string dirnameOf(std::string_view path) {
  const auto p = trimmed(path);
  if (!p.has_parent_path() || p == p.root_path()) {
    throw ServiceError("the path `" + std::string(path) + "` has no parent folder");
  }
  return tidy(p.parent_path());
}

std::string extnameOf(std::string_view path) {
  const auto ext = trimmed(path).extension().string();
  if (ext.size() < 2) throw ServiceError("the path `" + std::string(path) + "` has no extension");
  return ext.substr(1);
}

std::string basenameOf(std::string_view path, std::string_view ext) {
  std::string name = trimmed(path).filename().string();
  if (name.empty() || name == "/") {
    throw ServiceError("the path `" + std::string(path) + "` has no base name");
  }
  if (!ext.empty() && name.size() > ext.size() && endsWith(name, ext)) {
    name.resize(name.size() - ext.size());
  }
  return name;
}

bool isAbsolutePath(std::string_view path) {
  return fs::path(path).is_absolute();
}

}  // namespace kv
