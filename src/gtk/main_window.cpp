/*
 * Builds the GTK window and its WebKit view, wires the page's bridge and the window's signals,
 * answers window queries, and posts work onto the GTK main loop. The constructor applies the
 * window configuration; start() then installs the scripts and the message handler, connects the
 * signals and loads the page, and the static signal handlers get the window back through their
 * user data. Bridge requests arrive in onScriptMessage, go to the Dispatcher with the page's
 * origin, and are answered through a PendingReply. GtkMainThread queues work as idle callbacks and
 * turns an exception from one into the end of the loop; MainWindowHandle posts through it, holding
 * the window only weakly.
 */
#include "gtk/main_window.hpp"

#include <iostream>
#include <memory>
#include <optional>
#include <thread>
#include <utility>

#include "core/own_origin.hpp"
#include "gtk/relay.hpp"

namespace kv::gtk {
namespace {

constexpr const char* kGroundColour = "#1a1a1a";  // the page's own background

// Destroy notify for post(): GLib calls it when the idle source is removed, so each posted
// function is freed after it has run.
void deletePosted(gpointer data) {
  delete static_cast<std::function<void()>*>(data);
}

GRef<GdkPixbuf> loadIcon(std::span<const std::uint8_t> png) {
  // The loader accepts PNG only; a failed write or close means the embedded bytes are no readable
  // PNG.
  const auto loader = GRef<GdkPixbufLoader>::adopt(gdk_pixbuf_loader_new_with_type("png", nullptr));
  if (!loader || !gdk_pixbuf_loader_write(loader.get(), png.data(), png.size(), nullptr) ||
      !gdk_pixbuf_loader_close(loader.get(), nullptr)) {
    throw StartError("the embedded window icon cannot be read");
  }
  // The pixbuf belongs to the loader, so it takes its own reference before the loader is released.
  return GRef<GdkPixbuf>::share(gdk_pixbuf_loader_get_pixbuf(loader.get()));
}

// One bridge request waiting for its answer; the reply must be answered once.
struct PendingReply {
  // Takes a reference to the context and to the reply, so both stay valid after the signal handler
  // returns, until the last shared copy is gone.
  PendingReply(JSCContext* ctx, WebKitScriptMessageReply* r)
      : context(GRef<JSCContext>::share(ctx)), reply(webkit_script_message_reply_ref(r)) {}
  PendingReply(const PendingReply&) = delete;
  PendingReply& operator=(const PendingReply&) = delete;
  PendingReply(PendingReply&&) = delete;
  PendingReply& operator=(PendingReply&&) = delete;
  ~PendingReply() { webkit_script_message_reply_unref(reply); }
  GRef<JSCContext> context;
  WebKitScriptMessageReply* reply;
  // Answers with the text as a string value in the page's script context.
  void send(const std::string& text) const {
    const auto value = GRef<JSCValue>::adopt(jsc_value_new_string(context.get(), text.c_str()));
    webkit_script_message_reply_return_value(reply, value.get());
  }
};

// GDK gives geometry in logical pixels; each value is multiplied by the monitor's scale, so a
// 1920-wide area at scale 2 reports 3840. A missing monitor gives null.
Json monitorJson(GdkMonitor* monitor) {
  if (!monitor) return nullptr;
  GdkRectangle area{};
  gdk_monitor_get_geometry(monitor, &area);
  const int scale = gdk_monitor_get_scale_factor(monitor);
  const char* model = gdk_monitor_get_model(monitor);
  return {{"name", model ? Json(model) : Json(nullptr)},
          {"position", {{"x", area.x * scale}, {"y", area.y * scale}}},
          {"size", {{"width", area.width * scale}, {"height", area.height * scale}}},
          {"scaleFactor", scale}};
}

// The window's position and size queries, in device pixels; nothing for other names.
std::optional<Json> geometryQuery(std::string_view name, GtkWidget* window, GtkWidget* view,
                                  int scale) {
  if (name == "innerPosition") {
    int x = 0;
    int y = 0;
    // The view's GdkWindow gives its screen origin; before the view is realized, x and y stay 0.
    if (GdkWindow* inner = gtk_widget_get_window(view)) gdk_window_get_origin(inner, &x, &y);
    return Json{{"x", x * scale}, {"y", y * scale}};
  }
  if (name == "outerPosition" || name == "outerSize") {
    GdkRectangle frame{};
    // Frame extents include the decorations, so outer position and size cover the title bar; an
    // unrealized window reports zeros.
    if (GdkWindow* gdk = gtk_widget_get_window(window)) gdk_window_get_frame_extents(gdk, &frame);
    if (name == "outerPosition") return Json{{"x", frame.x * scale}, {"y", frame.y * scale}};
    return Json{{"width", frame.width * scale}, {"height", frame.height * scale}};
  }
  if (name == "innerSize") {
    GtkAllocation a{};
    // The view's allocation within the window, in logical pixels until scaled below.
    gtk_widget_get_allocation(view, &a);
    return Json{{"width", a.width * scale}, {"height", a.height * scale}};
  }
  return std::nullopt;
}

// The system's light or dark setting.
Json systemTheme() {
  gboolean preferDark = FALSE;
  gchar* theme = nullptr;
  g_object_get(gtk_settings_get_default(), "gtk-application-prefer-dark-theme", &preferDark,
               "gtk-theme-name", &theme, nullptr);
  const GChars themeName(theme);
  // Either the explicit dark preference or a theme name ending in "-dark", such as "Adwaita-dark",
  // counts as dark.
  const bool dark = preferDark || (themeName && g_str_has_suffix(themeName.get(), "-dark"));
  return dark ? "dark" : "light";
}

// Switches on one of the engine's optional features; false when it has none of that name.
bool enableFeature(WebKitSettings* settings, std::string_view identifier) {
  // The list is owned here and released after the search; the loop stops at the first matching
  // identifier.
  WebKitFeatureList* features = webkit_settings_get_all_features();
  bool found = false;
  for (gsize i = 0; i < webkit_feature_list_get_length(features) && !found; ++i) {
    WebKitFeature* feature = webkit_feature_list_get(features, i);
    found = identifier == webkit_feature_get_identifier(feature);
    if (found) webkit_settings_set_feature_enabled(settings, feature, TRUE);
  }
  webkit_feature_list_unref(features);
  return found;
}

}  // namespace

// No exception may leave GLib's callback: a failing task ends the event loop instead.
gboolean GtkMainThread::runPosted(gpointer data) {
  try {
    (*static_cast<std::function<void()>*>(data))();
  } catch (...) {
    instance().fail(std::current_exception());
  }
  // The source runs once; GLib then calls deletePosted on the function.
  return G_SOURCE_REMOVE;
}

void GtkMainThread::post(std::function<void()> task) {
  g_idle_add_full(G_PRIORITY_DEFAULT, runPosted, new std::function<void()>(std::move(task)),
                  deletePosted);
}

void GtkMainThread::fail(std::exception_ptr error) {
  // Only the first failure is kept; a later one still ends the loop but is dropped.
  if (!failure_) failure_ = std::move(error);
  gtk_main_quit();
}

void GtkMainThread::rethrowFailure() {
  // Clears the stored failure as it rethrows, so a second call throws nothing.
  if (auto error = std::exchange(failure_, nullptr)) std::rethrow_exception(error);
}

GtkMainThread& GtkMainThread::instance() {
  // One instance for the process, created on first use.
  static GtkMainThread mainThread;
  return mainThread;
}

MainWindow::MainWindow(const WindowConfig& config, std::span<const std::uint8_t> iconPng,
                       WebKitWebContext* context, bool automation, BridgeSetup bridge)
    : bridge_(std::move(bridge)),
      content_(GRef<WebKitUserContentManager>::adopt(webkit_user_content_manager_new())),
      window_(GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL))),
      view_(WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context,
                                         "user-content-manager", content_.get(),
                                         "is-controlled-by-automation", automation, nullptr))) {
  gtk_window_set_title(window_, config.title.c_str());
  gtk_window_set_default_size(window_, config.width, config.height);
  // Only the minimum size is set; the null widget applies the hints to the window itself.
  GdkGeometry limits{};
  limits.min_width = config.minWidth;
  limits.min_height = config.minHeight;
  gtk_window_set_geometry_hints(window_, nullptr, &limits, GDK_HINT_MIN_SIZE);
  gtk_window_set_position(window_, config.centered ? GTK_WIN_POS_CENTER : GTK_WIN_POS_NONE);
  gtk_window_set_resizable(window_, config.resizable);
  gtk_window_set_deletable(window_, config.closable);
  gtk_window_set_decorated(window_, config.decorations);
  gtk_window_set_keep_above(window_, config.alwaysOnTop);
  gtk_window_set_skip_taskbar_hint(window_, config.skipTaskbar);
  gtk_window_set_focus_on_map(window_, config.focused);
  // An unreadable icon ends construction with StartError.
  const auto icon = loadIcon(iconPng);
  gtk_window_set_icon(window_, icon.get());

  // The page's own ground colour from the first frame on, so that the window
  // never shows the theme's light grey or a white page before the page paints.
  GdkRGBA ground{};
  gdk_rgba_parse(&ground, kGroundColour);
  webkit_web_view_set_background_color(view_, &ground);
  const auto css = GRef<GtkCssProvider>::adopt(gtk_css_provider_new());
  gtk_css_provider_load_from_data(
      css.get(), (std::string("window { background-color: ") + kGroundColour + "; }").c_str(), -1,
      nullptr);
  gtk_style_context_add_provider(gtk_widget_get_style_context(GTK_WIDGET(window_)),
                                 GTK_STYLE_PROVIDER(css.get()),
                                 GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  // Dropped files are taken by the shell: the web view is no drop target, so
  // a drop neither navigates away nor reaches the page.
  if (config.fileDropEnabled) gtk_drag_dest_unset(GTK_WIDGET(view_));
  // Kept for the navigation check: "about:srcdoc" frames are let through only when the engine has
  // this feature.
  topFrameGuarded_ = enableFeature(webkit_web_view_get_settings(view_), "NavigationAPI");
  gtk_container_add(GTK_CONTAINER(window_), GTK_WIDGET(view_));
}

MainWindow::~MainWindow() {
  if (window_) gtk_widget_destroy(GTK_WIDGET(window_));
}

void MainWindow::addStartScript(bool webProcessEnded) {
  // The earlier start script is removed first, so only one copy stays installed and a reload after
  // a crash sees the new flag.
  if (startScript_) webkit_user_content_manager_remove_script(content_.get(), startScript_.get());
  // The script is injected only into top-frame documents from the bridge's origin.
  const std::string pattern = bridge_.origin + "/*";
  const char* allowed[] = {pattern.c_str(), nullptr};
  startScript_ = UserScript(
      webkit_user_script_new(pageWorldScript(bridge_.key, bridge_.label, webProcessEnded).c_str(),
                             WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allowed, nullptr));
  webkit_user_content_manager_add_script(content_.get(), startScript_.get());
}

void MainWindow::start(Dispatcher& dispatcher, EventHub& events, const std::string& pageUri) {
  // Set before anything loads, because the handlers connected below use dispatcher_ and events_.
  dispatcher_ = &dispatcher;
  events_ = &events;
  const char* allowed[] = {nullptr, nullptr};
  const std::string pattern = bridge_.origin + "/*";
  allowed[0] = pattern.c_str();
  addStartScript(false);
  // The relay runs in kScriptWorld, apart from the page's own world, the same world in which the
  // message handler is registered below.
  auto* relay = webkit_user_script_new_for_world(
      relayScript(bridge_.key, bridge_.origin).c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
      WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, kScriptWorld, allowed, nullptr);
  webkit_user_content_manager_add_script(content_.get(), relay);
  // The content manager holds its own reference, so this one is dropped.
  webkit_user_script_unref(relay);
  webkit_user_content_manager_register_script_message_handler_with_reply(
      content_.get(), kMessageHandler, kScriptWorld);
  // The detail after "::" limits the signal to messages for the handler of that name.
  g_signal_connect(content_.get(), "script-message-with-reply-received::kestrovane",
                   G_CALLBACK(onScriptMessage), this);
  g_signal_connect(window_, "delete-event", G_CALLBACK(onDeleteEvent), this);
  g_signal_connect(window_, "destroy", G_CALLBACK(onDestroy), this);
  g_signal_connect(view_, "close", G_CALLBACK(onWebViewClose), this);
  g_signal_connect(view_, "web-process-terminated", G_CALLBACK(onWebProcessTerminated), this);
  g_signal_connect(view_, "load-changed", G_CALLBACK(onLoadChanged), this);
  g_signal_connect(view_, "decide-policy", G_CALLBACK(onDecidePolicy), this);
  // The inspector can also be closed from its own window; this keeps devtoolsOpen_ true only while
  // it shows.
  g_signal_connect(webkit_web_view_get_inspector(view_), "closed",
                   G_CALLBACK(+[](WebKitWebInspector*, gpointer self) {
                     static_cast<MainWindow*>(self)->devtoolsOpen_ = false;
                   }),
                   this);

  // Every signal is connected before the load, so the first policy decision and commit already
  // reach their handlers.
  webkit_web_view_load_uri(view_, pageUri.c_str());
  gtk_widget_show_all(GTK_WIDGET(window_));
  gtk_widget_grab_focus(GTK_WIDGET(view_));
}

// A view with no URI yet gives an empty origin.
std::string documentOrigin(WebKitWebView* view) {
  const char* uri = webkit_web_view_get_uri(view);
  return uri ? originOf(uri) : std::string();
}

std::string MainWindow::pageOrigin() const {
  // A request is only ever relayed from the top frame, so this is the sender's origin.
  return documentOrigin(view_);
}

gboolean MainWindow::onScriptMessage(WebKitUserContentManager*, JSCValue* value,
                                     WebKitScriptMessageReply* reply, gpointer self) {
  auto* window = static_cast<MainWindow*>(self);
  // Shared because the dispatcher may answer later, from its callback; the reply stays referenced
  // until every copy is gone.
  auto pending = std::make_shared<PendingReply>(jsc_value_get_context(value), reply);
  std::string text;
  // A message that is not a string is dispatched as empty text.
  if (jsc_value_is_string(value)) {
    const GChars chars(jsc_value_to_string(value));
    text = chars.get();
  }
  // The origin is read when the message arrives, from the document in the view at that moment.
  const bool accepted = window->dispatcher_->handle(
      text, window->pageOrigin(), [pending](const std::string& answer) { pending->send(answer); });
  if (!accepted) {
    // Dropped: the relay gets null and dispatches nothing to the page.
    const auto null = GRef<JSCValue>::adopt(jsc_value_new_null(pending->context.get()));
    webkit_script_message_reply_return_value(pending->reply, null.get());
  }
  // TRUE tells WebKit that the reply is answered here or later.
  return TRUE;
}

gboolean MainWindow::onDeleteEvent(GtkWidget*, GdkEvent*, gpointer self) {
  auto* window = static_cast<MainWindow*>(self);
  // While the page listens for the close request, it decides; the window stays.
  return window->events_->handleCloseRequest(window->bridge_.label) ? TRUE : FALSE;
}

void MainWindow::onDestroy(GtkWidget*, gpointer self) {
  // Cleared first, so the destructor and the other methods treat the window as gone and leave it
  // alone.
  static_cast<MainWindow*>(self)->window_ = nullptr;
  // Destroying the window ends the main loop.
  gtk_main_quit();
}

void MainWindow::onWebViewClose(WebKitWebView*, gpointer self) {
  static_cast<MainWindow*>(self)->close();
}

void MainWindow::onWebProcessTerminated(WebKitWebView*, WebKitWebProcessTerminationReason reason,
                                        gpointer self) {
  auto* window = static_cast<MainWindow*>(self);
  // Example: an out-of-memory ending logs "exceeded its memory limit"; any reason other than the
  // two named logs "was ended".
  const char* why = reason == WEBKIT_WEB_PROCESS_CRASHED ? "crashed"
                    : reason == WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT
                        ? "exceeded its memory limit"
                        : "was ended";
  std::cerr << "KESTROVANE: the page's web process " << why << "; reloading the page" << std::endl;
  // Its close listener is gone with it: the user's close must close again.
  window->events_->forgetAll();
  // The reloaded page starts blank; told that its predecessor ended, it offers
  // the newest copy of the work before anything may overwrite that copy.
  window->addStartScript(true);
  // The reload runs with the start script just replaced above.
  webkit_web_view_reload(window->view_);
}

void MainWindow::onLoadChanged(WebKitWebView*, WebKitLoadEvent event, gpointer self) {
  // A new document replaces the page, and with it every listener it registered.
  if (event == WEBKIT_LOAD_COMMITTED) static_cast<MainWindow*>(self)->events_->forgetAll();
}

gboolean MainWindow::onDecidePolicy(WebKitWebView*, WebKitPolicyDecision* decision,
                                    WebKitPolicyDecisionType type, gpointer self) {
  // Response decisions, whether to show a loaded resource, are always let through; only navigation
  // and new-window decisions are checked below.
  if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return FALSE;  // the default: use
  auto* window = static_cast<MainWindow*>(self);
  auto* navigation = WEBKIT_NAVIGATION_POLICY_DECISION(decision);
  WebKitNavigationAction* action =
      webkit_navigation_policy_decision_get_navigation_action(navigation);
  const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  // A request with no URI is checked as the empty string, which matches no origin.
  const std::string_view target = uri ? uri : "";
  // The page never leaves its own origin and opens no window; the system
  // opener is the only way out. A frame's own document ("about:srcdoc") stays
  // inside the page and gets no bridge; this check cannot tell which frame
  // navigates, so the relay keeps the top frame from it.
  const bool allowed = type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION &&
                       (isOwnOrigin(target, window->bridge_.origin) ||
                        (target == "about:srcdoc" && window->topFrameGuarded_));
  // A new-window request never gets here: only a navigation action can be allowed.
  if (allowed) return FALSE;
  std::cerr << "KESTROVANE: navigation to `" << target << "` refused" << std::endl;
  // Ignoring the decision cancels the navigation; TRUE tells WebKit the decision is made.
  webkit_policy_decision_ignore(decision);
  return TRUE;
}

void MainWindow::setTitle(const std::string& title) {
  // A call after the window is destroyed does nothing.
  if (window_) gtk_window_set_title(window_, title.c_str());
}

void MainWindow::focus() {
  if (!window_) return;
  // GDK_CURRENT_TIME asks to raise the window now rather than at an event's timestamp.
  gtk_window_present_with_time(window_, GDK_CURRENT_TIME);
  gtk_widget_grab_focus(GTK_WIDGET(view_));
}

void MainWindow::close() {
  if (!window_) return;
  gtk_widget_destroy(GTK_WIDGET(window_));  // no delete-event: no close request follows
}

void MainWindow::toggleDevtools() {
  if (!window_) return;
  WebKitWebInspector* inspector = webkit_web_view_get_inspector(view_);
  // The state is tracked here; the closed handler connected in start() resets it when the
  // inspector closes by itself.
  if (devtoolsOpen_) {
    webkit_web_inspector_close(inspector);
    devtoolsOpen_ = false;
  } else {
    webkit_web_inspector_show(inspector);
    devtoolsOpen_ = true;
  }
}

void MainWindow::emitToPage(const std::string& detail) {
  if (!window_) return;
  // Runs in kScriptWorld, where the relay lives, not in the page's own world; no callback is
  // given, so the result is dropped.
  webkit_web_view_evaluate_javascript(view_, eventScript(detail).c_str(), -1, kScriptWorld,
                                      "kestrovane-event", nullptr, nullptr, nullptr);
}

Json MainWindow::query(std::string_view name) {
  // Thrown rather than answered, so the caller gets an error once the window is destroyed.
  if (!window_) throw std::runtime_error("the window is gone");
  GtkWidget* widget = GTK_WIDGET(window_);
  GdkWindow* gdk = gtk_widget_get_window(widget);
  const int scale = gtk_widget_get_scale_factor(widget);
  // An unrealized window has no GdkWindow; every state flag then reads as unset.
  const auto state = gdk ? gdk_window_get_state(gdk) : GdkWindowState{};
  GdkDisplay* display = gtk_widget_get_display(widget);
  // The window's own integer scale, sent as a number.
  if (name == "scaleFactor") return static_cast<double>(scale);
  if (auto geometry = geometryQuery(name, widget, GTK_WIDGET(view_), scale))
    return std::move(*geometry);
  if (name == "isFullscreen") return (state & GDK_WINDOW_STATE_FULLSCREEN) != 0;
  if (name == "isMinimized") return (state & GDK_WINDOW_STATE_ICONIFIED) != 0;
  if (name == "isMaximized") return gtk_window_is_maximized(window_) != FALSE;
  if (name == "isFocused") return gtk_window_is_active(window_) != FALSE;
  if (name == "isDecorated") return gtk_window_get_decorated(window_) != FALSE;
  // A window that cannot be resized also counts as one that cannot be maximized.
  if (name == "isResizable" || name == "isMaximizable")
    return gtk_window_get_resizable(window_) != FALSE;
  // Always answered true.
  if (name == "isMinimizable") return true;
  if (name == "isClosable") return gtk_window_get_deletable(window_) != FALSE;
  if (name == "isVisible") return gtk_widget_get_visible(widget) != FALSE;
  // A window with no title answers an empty string.
  if (name == "title") return gtk_window_get_title(window_) ? gtk_window_get_title(window_) : "";
  if (name == "currentMonitor") {
    return gdk ? monitorJson(gdk_display_get_monitor_at_window(display, gdk)) : Json(nullptr);
  }
  if (name == "primaryMonitor") return monitorJson(gdk_display_get_primary_monitor(display));
  if (name == "availableMonitors") {
    Json list = Json::array();
    // Each monitor of the display in its index order, each shaped by monitorJson.
    for (int i = 0; i < gdk_display_get_n_monitors(display); ++i) {
      list.push_back(monitorJson(gdk_display_get_monitor(display, i)));
    }
    return list;
  }
  // Every name not matched above, "theme" or any other, answers with the system theme.
  return systemTheme();  // "theme"
}

void MainWindowHandle::requestFocus() {
  // Only a weak reference is captured, so a focus posted after the window is gone does nothing.
  GtkMainThread::instance().post([window = window_] {
    if (auto w = window.lock()) w->focus();
  });
}

void MainWindowHandle::withWebView(const std::function<void(PlatformWebView&)>& configure) {
  auto run = [window = window_, configure] {
    if (auto w = window.lock()) {
      PlatformWebView view{w->webView()};
      configure(view);
    }
  };
  // On the GTK thread the configuration runs at once and is done before this returns; from any
  // other thread it is queued and runs later.
  if (std::this_thread::get_id() == GtkMainThread::instance().threadId()) {
    run();
    return;
  }
  GtkMainThread::instance().post(run);
}

}  // namespace kv::gtk
