// Start-up of the WebKitGTK backend: the web context with the page's scheme,
// the host services, the window "main", then the program's set-up callback and
// the event loop.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <memory>

#include "core/dispatcher.hpp"
#include "core/random.hpp"
#include "core/scheme_router.hpp"
#include "core/scripted_fakes.hpp"
#include "gtk/gtk_dialogs.hpp"
#include "gtk/gtk_opener.hpp"
#include "gtk/main_window.hpp"

namespace kv {
namespace {

constexpr const char* kScheme = "app";
constexpr const char* kOrigin = "app://localhost";
// Test-only switch: names a folder for scripted dialog answers and the opener's
// log, and allows automation (WebDriver). Never set in normal use.
constexpr const char* kTestSwitch = "KESTROVANE_TEST_FAKES";

using gtk::GRef;

SystemFolders systemFolders() {
  SystemFolders f;
  f.byName = {{"home", g_get_home_dir()},           {"data", g_get_user_data_dir()},
              {"localData", g_get_user_data_dir()}, {"config", g_get_user_config_dir()},
              {"cache", g_get_user_cache_dir()},    {"temp", g_get_tmp_dir()}};
  const std::pair<const char*, GUserDirectory> special[] = {
      {"desktop", G_USER_DIRECTORY_DESKTOP},    {"document", G_USER_DIRECTORY_DOCUMENTS},
      {"download", G_USER_DIRECTORY_DOWNLOAD},  {"audio", G_USER_DIRECTORY_MUSIC},
      {"picture", G_USER_DIRECTORY_PICTURES},   {"public", G_USER_DIRECTORY_PUBLIC_SHARE},
      {"template", G_USER_DIRECTORY_TEMPLATES}, {"video", G_USER_DIRECTORY_VIDEOS}};
  for (const auto& [name, dir] : special) {
    if (const char* path = g_get_user_special_dir(dir)) f.byName[name] = path;
  }
  return f;
}

std::vector<std::uint8_t> readBody(WebKitURISchemeRequest* request) {
  std::vector<std::uint8_t> body;
  const auto stream = GRef<GInputStream>::adopt(webkit_uri_scheme_request_get_http_body(request));
  if (!stream) return body;
  std::uint8_t buffer[256 * 1024];
  for (;;) {
    const gssize n = g_input_stream_read(stream.get(), buffer, sizeof buffer, nullptr, nullptr);
    if (n <= 0) return body;
    body.insert(body.end(), buffer, buffer + n);
  }
}

void respond(WebKitURISchemeRequest* request, HttpAnswer answer) {
  auto* owned = new std::vector<std::uint8_t>(std::move(answer.body));
  GBytes* bytes = g_bytes_new_with_free_func(
      owned->data(), owned->size(),
      [](gpointer p) { delete static_cast<std::vector<std::uint8_t>*>(p); }, owned);
  const auto size = static_cast<gint64>(g_bytes_get_size(bytes));
  const auto stream = GRef<GInputStream>::adopt(g_memory_input_stream_new_from_bytes(bytes));
  g_bytes_unref(bytes);
  const auto response =
      GRef<WebKitURISchemeResponse>::adopt(webkit_uri_scheme_response_new(stream.get(), size));
  webkit_uri_scheme_response_set_status(response.get(), static_cast<guint>(answer.status), nullptr);
  // Once headers are set, WebKit takes the content type from them alone.
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  for (const auto& [name, value] : answer.headers) {
    soup_message_headers_append(headers, name.c_str(), value.c_str());
  }
  webkit_uri_scheme_response_set_http_headers(response.get(), headers);
  webkit_uri_scheme_request_finish_with_response(request, response.get());
}

void onSchemeRequest(WebKitURISchemeRequest* request, gpointer data) {
  const auto& router = *static_cast<const SchemeRouter*>(data);
  SchemeRequest r;
  const char* method = webkit_uri_scheme_request_get_http_method(request);
  r.method = method ? method : "GET";
  r.uri = webkit_uri_scheme_request_get_uri(request);
  if (SoupMessageHeaders* h = webkit_uri_scheme_request_get_http_headers(request)) {
    if (const char* key = soup_message_headers_get_one(h, kKeyHeader.data())) r.keyHeader = key;
  }
  if (router.wantsBody(r.method, r.uri)) r.body = readBody(request);
  try {
    respond(request, router.answer(std::move(r)));
  } catch (const std::exception& e) {
    GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_FAILED, e.what());
    webkit_uri_scheme_request_finish_error(request, error);
    g_error_free(error);
  }
}

void onAutomationStarted(WebKitWebContext*, WebKitAutomationSession* session, gpointer view) {
  WebKitApplicationInfo* info = webkit_application_info_new();
  webkit_application_info_set_name(info, "KESTROVANE");
  webkit_application_info_set_version(info, 0, 1, 0);
  webkit_automation_session_set_application_info(session, info);
  webkit_application_info_unref(info);
  // The driver's new browsing context is the one window the program has.
  g_signal_connect(session, "create-web-view",
                   G_CALLBACK(+[](WebKitAutomationSession*, gpointer v) -> WebKitWebView* {
                     return WEBKIT_WEB_VIEW(v);
                   }),
                   view);
}

class GtkApp final : public ShellApp {
 public:
  explicit GtkApp(std::shared_ptr<gtk::MainWindow> main) : main_(std::move(main)) {}
  std::shared_ptr<ShellWindow> window(std::string_view label) override {
    if (label != "main") return nullptr;
    return std::make_shared<gtk::MainWindowHandle>(main_);
  }

 private:
  std::shared_ptr<gtk::MainWindow> main_;
};

}  // namespace

void runShell(const ShellContext& ctx, const SetupCallback& setup) {
  gtk::GtkMainThread::instance();  // records the main thread
  g_set_prgname("kestrovane");
  if (!gtk_init_check(nullptr, nullptr)) {
    const char* display = std::getenv("DISPLAY");
    throw StartError(display ? std::string("cannot open the display `") + display + "`"
                             : std::string("no display: DISPLAY is not set"));
  }
  const HostConfig& config = ctx.config;
  const char* testFolder = std::getenv(kTestSwitch);
  const bool testMode = testFolder && *testFolder;
  const SystemFolders folders = systemFolders();

  // The web view's own storage (the page's local storage) lives with the program's folders.
  const auto dataDir = std::filesystem::path(g_get_user_data_dir()) / config.identifier / "webview";
  const auto cacheDir =
      std::filesystem::path(g_get_user_cache_dir()) / config.identifier / "webview";
  const auto manager = GRef<WebKitWebsiteDataManager>::adopt(webkit_website_data_manager_new(
      "base-data-directory", dataDir.c_str(), "base-cache-directory", cacheDir.c_str(), nullptr));
  const auto context = GRef<WebKitWebContext>::adopt(
      webkit_web_context_new_with_website_data_manager(manager.get()));
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context.get());
  webkit_security_manager_register_uri_scheme_as_secure(security, kScheme);
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, kScheme);

  const gtk::BridgeSetup bridge{randomKey(), kOrigin, config.window.label};
  auto window = std::make_shared<gtk::MainWindow>(config.window, ctx.windowIconPng, context.get(),
                                                  testMode, bridge);
  if (testMode) {
    webkit_web_context_set_automation_allowed(context.get(), TRUE);
    g_signal_connect(context.get(), "automation-started", G_CALLBACK(onAutomationStarted),
                     window->webView());
  }

  OpenerRule opener(config.openerPattern);
  BulkStore bulk;
  gtk::GtkDialogs realDialogs([w = std::weak_ptr(window)]() -> GtkWindow* {
    const auto win = w.lock();
    return win ? win->gtkWindow() : nullptr;
  });
  gtk::GioOpener realOpener(opener);
  std::unique_ptr<Dialogs> fakeDialogs;
  std::unique_ptr<SystemOpener> fakeOpener;
  if (testMode) {
    fakeDialogs = std::make_unique<ScriptedDialogs>(testFolder, realDialogs);
    fakeOpener = std::make_unique<RecordingOpener>(testFolder);
  }
  EventHub events([w = window.get()](const std::string& detail) { w->emitToPage(detail); });
  WorkerPool workers(4);
  HostServices services{
      .app = {config.productName, config.version, config.version, config.identifier},
      .origin = kOrigin,
      .key = bridge.key,
      .windowLabel = config.window.label,
      .folders = folders,
      .opener = opener,
      .bulk = bulk,
      .workers = workers,
      .mainThread = gtk::GtkMainThread::instance(),
      .dialogs = fakeDialogs ? *fakeDialogs : static_cast<Dialogs&>(realDialogs),
      .systemOpener = fakeOpener ? *fakeOpener : static_cast<SystemOpener&>(realOpener),
      .window = *window,
      .events = events};
  Dispatcher dispatcher(services);
  const SchemeRouter router(
      ctx.pages,
      {.origin = kOrigin,
       .configuredPolicy = config.securityPolicy,
       .nonce = randomU64,
       .log = [](const std::string& line) { std::cerr << line << std::endl; }},
      bulk, bridge.key);
  webkit_web_context_register_uri_scheme(context.get(), kScheme, onSchemeRequest,
                                         const_cast<SchemeRouter*>(&router), nullptr);

  window->start(dispatcher, events, std::string(kOrigin) + "/" + config.window.page);
  GtkApp app(window);
  if (auto error = setup(app)) throw StartError(*error);
  gtk_main();
}

}  // namespace kv
