/*
 * Holds the fixed tables of modules offered to the page, each with the operations it allows and
 * those it names but refuses, plus modules that are known but absent. The window list is joined at
 * compile time from queries and changes, so windowQueries can return the queries on their own.
 * checkService looks up the module first, then the operation, and gives a verdict with its error
 * text. All tables have static storage, so the spans handed out stay valid for the life of the
 * program.
 */
#include "core/service_table.hpp"

#include <algorithm>
#include <array>

namespace kv {
namespace {

using namespace std::string_view_literals;

constexpr std::array kDialogOffered{"open"sv, "save"sv, "message"sv, "ask"sv, "confirm"sv};
constexpr std::array kFsOffered{"readFile"sv, "readTextFile"sv, "writeFile"sv, "readDir"sv,
                                "mkdir"sv,    "rename"sv,       "exists"sv};
// Listing refused names gives them the Refused verdict with its own text instead of
// UnknownOperation.
constexpr std::array kFsRefused{"copyFile"sv, "remove"sv, "removeDir"sv};
constexpr std::array kPathOffered{"resolveDirectory"sv, "join"sv,    "normalize"sv, "resolve"sv,
                                  "dirname"sv,          "extname"sv, "basename"sv,  "isAbsolute"sv};
constexpr std::array kWindowQueries{
    "scaleFactor"sv,    "innerPosition"sv,  "outerPosition"sv,     "innerSize"sv,
    "outerSize"sv,      "isFullscreen"sv,   "isMinimized"sv,       "isMaximized"sv,
    "isFocused"sv,      "isDecorated"sv,    "isResizable"sv,       "isMaximizable"sv,
    "isMinimizable"sv,  "isClosable"sv,     "isVisible"sv,         "title"sv,
    "currentMonitor"sv, "primaryMonitor"sv, "availableMonitors"sv, "theme"sv};
constexpr std::array kWindowChanges{"setTitle"sv, "close"sv, "setFocus"sv, "toggleDevtools"sv};
// Evaluated at compile time: the 20 queries come first and the 4 changes after them, 24 names in
// all.
constexpr auto kWindowOffered = [] {
  std::array<std::string_view, kWindowQueries.size() + kWindowChanges.size()> all{};
  std::copy(kWindowQueries.begin(), kWindowQueries.end(), all.begin());
  std::copy(kWindowChanges.begin(), kWindowChanges.end(), all.begin() + kWindowQueries.size());
  return all;
}();
constexpr std::array kWindowRefused{"create"sv,
                                    "center"sv,
                                    "requestUserAttention"sv,
                                    "setResizable"sv,
                                    "setMaximizable"sv,
                                    "setMinimizable"sv,
                                    "setClosable"sv,
                                    "maximize"sv,
                                    "unmaximize"sv,
                                    "toggleMaximize"sv,
                                    "minimize"sv,
                                    "unminimize"sv,
                                    "show"sv,
                                    "hide"sv,
                                    "setDecorations"sv,
                                    "setAlwaysOnTop"sv,
                                    "setContentProtected"sv,
                                    "setSize"sv,
                                    "setMinSize"sv,
                                    "setMaxSize"sv,
                                    "setPosition"sv,
                                    "setFullscreen"sv,
                                    "setIcon"sv,
                                    "setSkipTaskbar"sv,
                                    "setCursorGrab"sv,
                                    "setCursorVisible"sv,
                                    "setCursorIcon"sv,
                                    "setCursorPosition"sv,
                                    "setIgnoreCursorEvents"sv,
                                    "startDragging"sv,
                                    "print"sv};
constexpr std::array kEventOffered{"listen"sv, "unlisten"sv, "emit"sv};
constexpr std::array kAppOffered{"getName"sv, "getVersion"sv, "getShellVersion"sv};
// "show" and "hide" also appear under window; lookups are per module, so the lists never clash.
constexpr std::array kAppRefused{"show"sv, "hide"sv};
constexpr std::array kShellOffered{"open"sv};
constexpr std::array kShellRefused{"execute"sv, "spawn"sv, "stdinWrite"sv, "kill"sv, "sidecar"sv};
constexpr std::array kNotificationOffered{"requestPermission"sv, "isPermissionGranted"sv};
constexpr std::array kNotificationRefused{"notify"sv};
// The empty list for modules that refuse nothing; contains on it is always false.
constexpr std::array<std::string_view, 0> kNone{};

// Each module name here appears once, so the first match in checkService is the only one.
const std::array kModules{
    ModuleServices{"dialog", kDialogOffered, kNone},
    ModuleServices{"fs", kFsOffered, kFsRefused},
    ModuleServices{"path", kPathOffered, kNone},
    ModuleServices{"window", kWindowOffered, kWindowRefused},
    ModuleServices{"event", kEventOffered, kNone},
    ModuleServices{"app", kAppOffered, kAppRefused},
    ModuleServices{"shell", kShellOffered, kShellRefused},
    ModuleServices{"notification", kNotificationOffered, kNotificationRefused},
};
// Modules that are named but not present give ModuleNotEnabled rather than NotImplemented.
constexpr std::array kAbsent{"process"sv,        "os"sv,       "http"sv, "cli"sv,
                             "globalShortcut"sv, "clipboard"sv};

// A linear search, done over short lists.
bool contains(std::span<const std::string_view> list, std::string_view name) {
  return std::find(list.begin(), list.end(), name) != list.end();
}

}  // namespace

std::span<const ModuleServices> offeredModules() {
  return kModules;
}
std::span<const std::string_view> absentModules() {
  return kAbsent;
}
std::span<const std::string_view> windowQueries() {
  return kWindowQueries;
}

// For example ("fs", "remove") gives Refused, ("fs", "chmod") UnknownOperation, and ("clipboard",
// "readText") ModuleNotEnabled. The joined name is used only in the Refused text.
ServiceCheck checkService(std::string_view module, std::string_view op) {
  const std::string name = std::string(module) + "." + std::string(op);
  for (const auto& m : kModules) {
    if (m.module != module) continue;
    // Offered is tested before refused.
    if (contains(m.offered, op)) return {Verdict::Offered, {}};
    if (contains(m.refused, op)) return {Verdict::Refused, "`" + name + "` is not allowed"};
    return {Verdict::UnknownOperation, "`" + std::string(op) + "` is not an operation of module `" +
                                           std::string(module) + "`"};
  }
  if (contains(kAbsent, module)) {
    return {Verdict::ModuleNotEnabled, "module `" + std::string(module) + "` is not enabled"};
  }
  // Any module in neither table, the empty name included, ends here.
  return {Verdict::NotImplemented, "not implemented"};
}

}  // namespace kv
