#pragma once
// The window "main" with its web view: the page's bridge, the close request,
// focus, title, developer tools and the window queries.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "core/dispatcher.hpp"
#include "core/events.hpp"
#include "core/host_config.hpp"
#include "core/platform.hpp"
#include "core/shell.hpp"
#include "gtk/gobject_ptr.hpp"

namespace kv {
// The backend's web-view object handed to configureWebView (core/shell.hpp).
struct PlatformWebView {
  WebKitWebView* view;
};
}  // namespace kv

namespace kv::gtk {

// Posts tasks to GLib's default main context, from any thread.
class GtkMainThread final : public MainThread {
 public:
  void post(std::function<void()> task) override;
  std::thread::id threadId() const { return thread_; }
  // Once the event loop has ended: throws again the first failure of a posted task.
  void rethrowFailure();
  // The first call, made by the main thread at start-up, records that thread.
  static GtkMainThread& instance();

 private:
  static gboolean runPosted(gpointer data);
  // On the main thread: ends the event loop with `error` (the first one is kept).
  void fail(std::exception_ptr error);

  std::thread::id thread_ = std::this_thread::get_id();
  std::exception_ptr failure_;
};

struct BridgeSetup {
  std::string key;
  std::string origin;  // the page's own origin
  std::string label;
};

struct UserScriptUnref {
  void operator()(WebKitUserScript* script) const { webkit_user_script_unref(script); }
};
using UserScript = std::unique_ptr<WebKitUserScript, UserScriptUnref>;

// The origin of the document now in `view` (empty before any).
std::string documentOrigin(WebKitWebView* view);

class MainWindow final : public WindowPort, public std::enable_shared_from_this<MainWindow> {
 public:
  // Creates the window and its web view (not yet shown, nothing loaded).
  MainWindow(const WindowConfig& config, std::span<const std::uint8_t> iconPng,
             WebKitWebContext* context, bool automation, BridgeSetup bridge);
  MainWindow(const MainWindow&) = delete;
  MainWindow& operator=(const MainWindow&) = delete;
  MainWindow(MainWindow&&) = delete;
  MainWindow& operator=(MainWindow&&) = delete;
  ~MainWindow() override;

  // Connects the bridge and the close request, loads the page and shows the window.
  void start(Dispatcher& dispatcher, EventHub& events, const std::string& pageUri);

  GtkWindow* gtkWindow() const { return window_; }
  WebKitWebView* webView() const { return view_; }
  bool alive() const { return window_ != nullptr; }
  // The origin of the document now in the web view ("" when there is none).
  std::string pageOrigin() const;

  Json query(std::string_view name) override;
  void setTitle(const std::string& title) override;
  void focus() override;
  void close() override;
  void toggleDevtools() override;
  void emitToPage(const std::string& detail) override;

 private:
  static gboolean onScriptMessage(WebKitUserContentManager*, JSCValue* value,
                                  WebKitScriptMessageReply* reply, gpointer self);
  static gboolean onDeleteEvent(GtkWidget*, GdkEvent*, gpointer self);
  static void onDestroy(GtkWidget*, gpointer self);
  static void onWebViewClose(WebKitWebView*, gpointer self);
  static void onWebProcessTerminated(WebKitWebView*, WebKitWebProcessTerminationReason reason,
                                     gpointer self);
  static void onLoadChanged(WebKitWebView*, WebKitLoadEvent event, gpointer self);
  static gboolean onDecidePolicy(WebKitWebView*, WebKitPolicyDecision* decision,
                                 WebKitPolicyDecisionType type, gpointer self);
  // (Re)places the page-world start script (docs/bridge.md), for every later document.
  void addStartScript(bool webProcessEnded);

  BridgeSetup bridge_;
  GRef<WebKitUserContentManager> content_;
  UserScript startScript_;
  GtkWindow* window_ = nullptr;  // owned by GTK's toplevel list until destroyed
  WebKitWebView* view_ = nullptr;
  Dispatcher* dispatcher_ = nullptr;
  EventHub* events_ = nullptr;
  bool devtoolsOpen_ = false;
  // The relay stops the top frame's navigations before they start (needs the
  // engine's Navigation API); without it no frame may show about:srcdoc.
  bool topFrameGuarded_ = false;
};

// A handle to the window "main" that the focus worker may hold.
class MainWindowHandle final : public ShellWindow {
 public:
  explicit MainWindowHandle(std::weak_ptr<MainWindow> window) : window_(std::move(window)) {}
  std::string label() const override { return "main"; }
  void requestFocus() override;
  void withWebView(const std::function<void(PlatformWebView&)>& configure) override;

 private:
  std::weak_ptr<MainWindow> window_;
};

}  // namespace kv::gtk
