/*
 * Turns a page's base-folder name into a folder path and appends relative paths to it. The
 * program's own names nest the identifier under a system folder, and every other name is read from
 * the system folders as it stands.
 */
#include "core/folders.hpp"

#include <filesystem>

#include "core/path_ops.hpp"

namespace kv {
namespace {

// Absent and empty entries both count as unknown, so a folder the backend left blank makes every
// name built on it fail too.
std::optional<std::string> system(const SystemFolders& folders, std::string_view name) {
  const auto it = folders.byName.find(name);
  if (it == folders.byName.end() || it->second.empty()) return std::nullopt;
  return it->second;
}

std::string under(const std::string& base, std::string_view child) {
  return utf8Text(utf8Path(base) / utf8Path(child));
}

}  // namespace

std::optional<std::string> baseFolder(const SystemFolders& folders, std::string_view identifier,
                                      std::string_view directory) {
  struct Own {
    std::string_view name, systemFolder, suffix;
  };
  static constexpr Own kOwn[] = {{"appLocalData", "localData", ""},
                                 {"appData", "data", ""},
                                 {"appConfig", "config", ""},
                                 {"appCache", "cache", ""},
                                 {"appLog", "localData", "logs"}};
  for (const auto& own : kOwn) {
    if (own.name != directory) continue;
    const auto base = system(folders, own.systemFolder);
    if (!base) return std::nullopt;
    const std::string folder = under(*base, identifier);
    // On a system whose separator is '/', with localData "/d" and identifier "id", "appLog" gives
    // "/d/id/logs", while "appData" gives the data folder followed by "/id".
    return own.suffix.empty() ? folder : under(folder, own.suffix);
  }
  return system(folders, directory);
}

std::string joinToBase(std::string_view base, std::string_view relative) {
  std::string out(base);
  if (out.empty() || out.back() != std::filesystem::path::preferred_separator) {
    out.push_back(std::filesystem::path::preferred_separator);
  }
  out.append(relative);
  return out;
}

}  // namespace kv
