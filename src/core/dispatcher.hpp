#pragma once
// Reads one bridge request, checks it against the key, the origin and the
// service table, performs it and answers it once. The wire form is written
// down in docs/bridge.md.
#include <functional>
#include <string>
#include <string_view>

#include "core/bulk_store.hpp"
#include "core/events.hpp"
#include "core/folders.hpp"
#include "core/opener_rule.hpp"
#include "core/platform.hpp"
#include "core/worker_pool.hpp"

namespace kv {

struct AppInfo {
  std::string name;
  std::string version;
  std::string shellVersion;
  std::string identifier;
};

// Everything a request may use. The backend owns the parts and outlives the dispatcher.
struct HostServices {
  AppInfo app;
  std::string origin;       // the page's own origin, e.g. "app://localhost"
  std::string key;          // the per-start bridge key
  std::string windowLabel;  // "main"
  SystemFolders folders;
  OpenerRule& opener;
  BulkStore& bulk;
  WorkerPool& workers;
  MainThread& mainThread;
  Dialogs& dialogs;
  SystemOpener& systemOpener;
  WindowPort& window;
  EventHub& events;
};

class Dispatcher {
 public:
  explicit Dispatcher(HostServices& services) : s_(services) {}

  // Called on the main thread with the text of one request and the origin of
  // the page that sent it. Returns false when the request is dropped (no or a
  // wrong key, or not a request at all): it then never gets an answer.
  // Otherwise `answer` is called exactly once, on the main thread, with the
  // answer's JSON text.
  bool handle(std::string_view text, std::string_view senderOrigin,
              std::function<void(std::string)> answer);

 private:
  void perform(const std::string& module, const std::string& op, const Json& args, Done done);
  void dialogService(const std::string& op, const Json& args, Done done);
  void fsService(const std::string& op, const Json& args, Done done);
  void pathService(const std::string& op, const Json& args, const Done& done);
  void windowService(const std::string& op, const Json& args, const Done& done);
  void eventService(const std::string& op, const Json& args, const Done& done);
  void shellService(const Json& args, Done done);
  // Runs `work` on a worker thread and hands its outcome to `done` on the main thread.
  void onWorker(std::function<Json()> work, Done done);

  HostServices& s_;
};

}  // namespace kv
