#pragma once
// The per-user folders that the "path" services resolve. The backend fills in
// the system's own folders; the program's folders join them with its identifier.
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace kv {

struct SystemFolders {
  // Keys as the page names them: "home", "data", "localData", "config",
  // "cache", "temp", "document", "download", "desktop", "picture", ...
  std::map<std::string, std::string, std::less<>> byName;
};

// The base folder called `directory`: a system folder, or one of the
// program's own ("appLocalData", "appData", "appConfig", "appCache", "appLog").
std::optional<std::string> baseFolder(const SystemFolders& folders, std::string_view identifier,
                                      std::string_view directory);

// base + separator + relative: with an empty relative path the answer ends
// with the separator, so a file name can be appended directly.
std::string joinToBase(std::string_view base, std::string_view relative);

}  // namespace kv
