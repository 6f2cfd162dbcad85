#pragma once
// What the window-free core needs from a web-view backend. Each backend (one
// folder under src/) implements these for its system; the core never sees a
// window handle.
#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

namespace kv {

using Json = nlohmann::json;

// The result of one host service: a JSON value or an error text for people.
struct Outcome {
  bool ok = true;
  Json value;
  std::string error;

  static Outcome success(Json v = nullptr) { return {true, std::move(v), {}}; }
  static Outcome failure(std::string text) { return {false, nullptr, std::move(text)}; }
};
using Done = std::function<void(Outcome)>;

struct FileFilter {
  std::string name;
  std::vector<std::string> extensions;  // without dots; "*" for all files
};

struct OpenDialogOptions {
  std::vector<FileFilter> filters;
  bool multiple = false;
  bool directory = false;
  std::string title;
  std::string defaultPath;
};

struct SaveDialogOptions {
  std::vector<FileFilter> filters;
  std::string defaultPath;  // a proposed file name, or a full path
  std::string title;
};

struct MessageOptions {
  std::string message;
  std::string title;
  std::string kind;  // "info", "warning" or "error"
  std::string okLabel;
  std::string cancelLabel;  // empty: a message box with one button
};

// Native dialogs, shown over the window. Called and answered on the main thread.
class Dialogs {
 public:
  virtual ~Dialogs() = default;
  virtual void open(const OpenDialogOptions& options, Done done) = 0;  // path(s) or null
  virtual void save(const SaveDialogOptions& options, Done done) = 0;  // path or null
  virtual void message(const MessageOptions& options, Done done) = 0;  // true for OK/Yes
};

// What an admitted target of the opener is: an address that matched the
// opener's pattern, or the path of a file or folder.
enum class OpenTarget { Address, Path };

// Opens an address, file or folder with the system's default handler.
class SystemOpener {
 public:
  virtual ~SystemOpener() = default;
  virtual void open(const std::string& target, OpenTarget kind, Done done) = 0;
};

// The one window and its page, used on the main thread only.
class WindowPort {
 public:
  virtual ~WindowPort() = default;
  // One of the window queries (see the service table); the answer is a JSON value.
  virtual Json query(std::string_view name) = 0;
  virtual void setTitle(const std::string& title) = 0;
  virtual void focus() = 0;
  virtual void close() = 0;  // at once, without a close request
  virtual void toggleDevtools() = 0;
  // Delivers a "kestrovane:event" detail (JSON text) to the page's top frame.
  virtual void emitToPage(const std::string& detail) = 0;
};

// Runs a task on the main thread's event loop; callable from any thread.
class MainThread {
 public:
  virtual ~MainThread() = default;
  virtual void post(std::function<void()> task) = 0;
};

}  // namespace kv
