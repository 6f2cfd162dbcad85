// Start-up of the WebKitGTK backend, in named steps: the display, the web
// context with the page's scheme, the window "main", the neutral host
// (core/host.hpp) with this backend's ports, then the program's set-up
// callback and the event loop.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <memory>

#include "core/host.hpp"
#include "gtk/bulk_messages.hpp"
#include "gtk/gtk_dialogs.hpp"
#include "gtk/gtk_opener.hpp"
#include "gtk/main_window.hpp"

namespace kv {
namespace {

// Where the build puts the web process's extension, beside the program.
constexpr const char* kWebExtensionFolder = "webext";
constexpr const char* kWebExtensionFile = "libkestrovane_bulk.so";

using gtk::GErrorPtr;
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

// --- step 1: the display ---------------------------------------------------------

// Without a GPU (no render node: a virtual machine, a virtual display), the
// engine's GPU painting runs on Mesa's software GL, where new shaders are
// compiled while the page waits: removing the busy layer after a save waited
// 60-90 ms for its painting. The engine's CPU painting has no such stalls.
// Set before any thread starts, as the web process inherits the environment;
// a value the user set is kept.
void paintOnCpuWithoutGpu() {
  std::error_code error;
  for (std::filesystem::directory_iterator it("/dev/dri", error), end; !error && it != end;
       it.increment(error)) {
    if (it->path().filename().string().starts_with("renderD")) return;
  }
  ::setenv("WEBKIT_SKIA_ENABLE_CPU_RENDERING", "1", 0);
}

void openDisplay() {
  paintOnCpuWithoutGpu();
  gtk::GtkMainThread::instance();  // records the main thread
  g_set_prgname("kestrovane");
  if (!gtk_init_check(nullptr, nullptr)) {
    const char* display = std::getenv("DISPLAY");
    throw StartError(display ? std::string("cannot open the display `") + display + "`"
                             : std::string("no display: DISPLAY is not set"));
  }
}

// --- step 2: the web context ------------------------------------------------------

// The web process's extension that carries file contents in memory (src/webext/)
// is built beside the program. Without it the page falls back to the scheme's
// bulk addresses, which are much slower for large files.
void useWebExtension(WebKitWebContext* context, const std::string& origin) {
  std::error_code error;
  const auto program = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) return;
  const auto folder = program.parent_path() / kWebExtensionFolder;
  if (!std::filesystem::exists(folder / kWebExtensionFile, error)) {
    std::cerr << "KESTROVANE: " << (folder / kWebExtensionFile).string()
              << " is missing; large files will load and save slowly" << std::endl;
    return;
  }
  webkit_web_context_set_web_extensions_directory(context, folder.c_str());
  webkit_web_context_set_web_extensions_initialization_user_data(
      context, g_variant_new_string(origin.c_str()));
}

GRef<WebKitWebContext> makeWebContext(const HostConfig& config, const HostStart& start) {
  // The web view's own storage (the page's local storage) lives with the program's folders.
  const auto dataDir = std::filesystem::path(g_get_user_data_dir()) / config.identifier / "webview";
  const auto cacheDir =
      std::filesystem::path(g_get_user_cache_dir()) / config.identifier / "webview";
  const auto manager = GRef<WebKitWebsiteDataManager>::adopt(webkit_website_data_manager_new(
      "base-data-directory", dataDir.c_str(), "base-cache-directory", cacheDir.c_str(), nullptr));
  auto context = GRef<WebKitWebContext>::adopt(
      webkit_web_context_new_with_website_data_manager(manager.get()));
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context.get());
  webkit_security_manager_register_uri_scheme_as_secure(security, kPageScheme.data());
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, kPageScheme.data());
  useWebExtension(context.get(), start.origin);
  return context;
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

void allowAutomation(WebKitWebContext* context, WebKitWebView* view) {
  webkit_web_context_set_automation_allowed(context, TRUE);
  g_signal_connect(context, "automation-started", G_CALLBACK(onAutomationStarted), view);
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

// --- step 3: the page's scheme, answered by the host --------------------------------------

void respondWith(WebKitURISchemeRequest* request, HttpAnswer answer) {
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

// One request of the page's scheme, held until the host has answered it.
class WebKitExchange final : public SchemeExchange {
 public:
  // Taken on the main thread; only the body's stream is read on a worker.
  explicit WebKitExchange(WebKitURISchemeRequest* request)
      : request_(GRef<WebKitURISchemeRequest>::share(request)),
        body_(GRef<GInputStream>::adopt(webkit_uri_scheme_request_get_http_body(request))) {}
  std::int64_t readBody(std::uint8_t* into, std::size_t size) override {
    return body_ ? g_input_stream_read(body_.get(), into, size, nullptr, nullptr) : 0;
  }
  void respond(HttpAnswer answer) override { respondWith(request_.get(), std::move(answer)); }
  void fail(const std::string& text) override {
    const GErrorPtr error(g_error_new_literal(G_IO_ERROR, G_IO_ERROR_FAILED, text.c_str()));
    webkit_uri_scheme_request_finish_error(request_.get(), error.get());
  }

 private:
  GRef<WebKitURISchemeRequest> request_;
  GRef<GInputStream> body_;
};

void onSchemeRequest(WebKitURISchemeRequest* request, gpointer host) {
  SchemeRequest r;
  const char* method = webkit_uri_scheme_request_get_http_method(request);
  r.method = method ? method : "GET";
  r.uri = webkit_uri_scheme_request_get_uri(request);
  std::size_t declared = 0;
  if (SoupMessageHeaders* h = webkit_uri_scheme_request_get_http_headers(request)) {
    if (const char* key = soup_message_headers_get_one(h, kKeyHeader.data())) r.keyHeader = key;
    declared =
        static_cast<std::size_t>(std::max<goffset>(0, soup_message_headers_get_content_length(h)));
  }
  static_cast<Host*>(host)->serve(std::move(r), declared,
                                  std::make_shared<WebKitExchange>(request));
}

}  // namespace

void runShell(const ShellContext& ctx, const SetupCallback& setup) {
  openDisplay();
  const HostConfig& config = ctx.config;
  const HostStart start = hostStart(ctx);

  const auto context = makeWebContext(config, start);
  const gtk::BridgeSetup bridge{start.key, start.origin, config.window.label};
  auto window = std::make_shared<gtk::MainWindow>(config.window, ctx.windowIconPng, context.get(),
                                                  start.automation(), bridge);
  if (start.automation()) allowAutomation(context.get(), window->webView());

  gtk::GtkDialogs dialogs([w = std::weak_ptr(window)]() -> GtkWindow* {
    const auto win = w.lock();
    return win ? win->gtkWindow() : nullptr;
  });
  gtk::GioOpener opener;
  Host host(ctx, start,
            {.dialogs = dialogs,
             .opener = opener,
             .window = *window,
             .mainThread = gtk::GtkMainThread::instance(),
             .folders = systemFolders()});
  webkit_web_context_register_uri_scheme(context.get(), kPageScheme.data(), onSchemeRequest, &host,
                                         nullptr);
  gtk::BulkMessages bulkMessages(host);
  bulkMessages.attach(window->webView());

  window->start(host.dispatcher(), host.events(), start.pageAddress);
  GtkApp app(window);
  if (auto error = setup(app)) throw StartError(*error);
  gtk_main();
  gtk::GtkMainThread::instance().rethrowFailure();
}

}  // namespace kv
