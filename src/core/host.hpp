#pragma once
// The neutral host: everything between a web-view backend and the page that
// is the same on every system. A backend (one folder under src/, picked in
// CMake) builds its window and a few ports, hands them to a Host, and from
// then on only carries messages between its web view and the host.
//
// What a backend gives (BackendPorts, all from core/platform.hpp):
//   Dialogs        the system's open, save and message dialogs over the window
//   SystemOpener   opens an address, file or folder with the system's handler
//   WindowPort     the window "main": its queries, title, focus, close and
//                  developer tools, and emitToPage, the page's event emitter
//   MainThread     posts a task to the event loop of the main thread
//   SystemFolders  the system's per-user folders by the page's names
//
// What a backend does, in order (src/gtk/run_shell.cpp is one):
//   1. start = hostStart(ctx): the page's origin, the bridge key of this
//      start, the page's address and the test switch;
//   2. build the window "main" with its web view, not yet loading; every
//      document of the origin gets the page-world start script with
//      start.key (docs/bridge.md), and with start.automation() the web view
//      may be driven by WebDriver;
//   3. Host host(ctx, start, ports);
//   4. carry the page's bridge texts to host.dispatcher(), the close request
//      and the replacement of the page's document to host.events(), the
//      requests of the page's scheme to host.serve(), and (where the backend
//      has a side channel for file contents) its messages to
//      host.takeBulk() and host.putBulk();
//   5. load start.pageAddress, call the set-up callback, run the event loop.
// Everything the host starts on its worker threads ends before the Host is
// gone; answers come back through the backend's MainThread.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "core/bulk_share.hpp"
#include "core/dispatcher.hpp"
#include "core/events.hpp"
#include "core/host_services.hpp"
#include "core/scheme_router.hpp"
#include "core/shell.hpp"
#include "core/worker_pool.hpp"

namespace kv {

// The scheme the page is served under, and its origin.
inline constexpr std::string_view kPageScheme = "app";
inline constexpr std::string_view kPageOrigin = "app://localhost";
// Test-only switch in the environment: names a folder for scripted dialog
// answers and the opener's log (see src/testing/), and allows automation
// (WebDriver). Never set in normal use.
inline constexpr const char* kTestSwitch = "KESTROVANE_TEST_FAKES";

// What is fixed before the backend builds its window.
struct HostStart {
  std::string origin;       // the page's own origin
  std::string key;          // the bridge key of this start, in the start script only
  std::string pageAddress;  // the configured page on the origin
  std::string testFolder;   // the test switch's folder; empty in normal use
  bool automation() const { return !testFolder.empty(); }
};
// Reads the test switch (only when the context can make its stand-ins) and makes a new key.
HostStart hostStart(const ShellContext& ctx, std::string origin = std::string(kPageOrigin));

struct BackendPorts {
  Dialogs& dialogs;
  SystemOpener& opener;
  WindowPort& window;
  MainThread& mainThread;
  SystemFolders folders;
};

// One request of the page's scheme as the backend carries it. The host calls
// readBody on a worker thread (for an upload only), then exactly one of
// respond and fail on the main thread, or neither when the program ends first.
class SchemeExchange {
 public:
  virtual ~SchemeExchange() = default;
  // Reads up to `size` bytes of the body: the count, 0 at the end, less than 0 on a failure.
  virtual std::int64_t readBody(std::uint8_t* into, std::size_t size) = 0;
  virtual void respond(HttpAnswer answer) = 0;
  // No answer could be made: the web view fails the request with this text.
  virtual void fail(const std::string& text) = 0;
};

// The reply to a bulk message of a side channel: a refusal's text, or the
// bytes (take) or the token (put).
struct BulkReply {
  std::string refusal;
  SharedBytes bytes;
  std::string token;
};
using BulkDone = std::function<void(BulkReply)>;

class Host {
 public:
  Host(const ShellContext& ctx, const HostStart& start, BackendPorts ports);
  Host(const Host&) = delete;
  Host& operator=(const Host&) = delete;
  Host(Host&&) = delete;
  Host& operator=(Host&&) = delete;
  // Stops the worker threads first, so that no task outlives what it uses.
  ~Host();

  // The bridge: the page's request texts, answered on the main thread.
  Dispatcher& dispatcher() { return dispatcher_; }
  // The page's listeners: the close request goes through handleCloseRequest,
  // and forgetAll is called whenever the page's document is replaced.
  EventHub& events() { return events_; }

  // Answers one request of the page's scheme (called on the main thread);
  // `declaredLength` is the body's announced length (0: not announced).
  void serve(SchemeRequest request, std::uint64_t declaredLength,
             std::shared_ptr<SchemeExchange> exchange);

  // Empty when a message of a document of `senderOrigin` may be served,
  // otherwise the refusal to answer it with.
  std::string senderRefusal(std::string_view senderOrigin) const;
  // Bulk messages of the page's own document (check senderRefusal first).
  // Called on the main thread; `done` is called once, on the main thread.
  void takeBulk(std::string token, BulkDone done);
  void putBulk(std::string key, Fd file, std::uint64_t size, BulkDone done);

 private:
  // Runs `work` on a worker and hands its reply to `done` on the main thread.
  void bulkOnWorker(std::function<BulkReply()> work, BulkDone done);

  TestStandIns standIns_;
  OpenerRule opener_;
  BulkStore bulk_;
  EventHub events_;
  WorkerPool workers_;
  HostServices services_;
  Dispatcher dispatcher_;
  BulkShare bulkShare_;
  SchemeRouter router_;
};

}  // namespace kv
