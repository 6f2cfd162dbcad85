#pragma once
// Everything a bridge request may use. The host and its backend own the parts,
// and both outlive every request.
#include <string>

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

}  // namespace kv
